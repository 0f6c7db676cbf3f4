#!/bin/sh
# Stands in for NASM: NUL bytes inside and between lines.
printf 'be\000fore\n\000\000after\n'
