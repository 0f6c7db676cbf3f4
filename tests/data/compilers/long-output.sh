#!/bin/sh
# Stands in for NASM: far more output than one read takes, and a line written in two parts.
i=1
while [ "$i" -le 400 ]; do
    printf 'boot.asm:%d: warning: line %04d of the stand-in output [-w+other]\r\n' "$i" "$i"
    i=$((i + 1))
done
printf 'a line written '
sleep 0.3
printf 'in two parts\n'
