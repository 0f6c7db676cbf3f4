#!/bin/sh
# Stands in for a compiler that prints and ends as the file "ending.sh" beside the source says.
. ./ending.sh
