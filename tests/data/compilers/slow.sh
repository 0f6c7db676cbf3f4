#!/bin/sh
# Stands in for a NASM run that does not end by itself.
printf 'started\n'
exec sleep 60
