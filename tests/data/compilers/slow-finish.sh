#!/bin/sh
# Stands in for a NASM run that takes a while and then ends by itself.
printf 'started\n'
sleep 1.5
printf 'finished\n'
