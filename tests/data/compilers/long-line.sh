#!/bin/sh
# Stands in for a compiler that prints 20,000,000 bytes without a line break.
head -c 20000000 /dev/zero | tr '\000' 'x'
