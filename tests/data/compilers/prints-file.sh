#!/bin/sh
# Stands in for a compiler that prints the bytes of the file "output" beside the source.
cat output
