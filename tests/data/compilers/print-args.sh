#!/bin/sh
# Stands in for NASM: prints the folder it runs in, then each argument on a line of its own.
pwd -P
for argument in "$@"; do
    printf '%s\n' "$argument"
done
