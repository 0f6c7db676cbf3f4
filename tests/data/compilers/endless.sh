#!/bin/sh
# Stands in for a compiler that prints warnings without end.
exec yes 'boot.asm:1: warning: the same warning once more [-w+other]'
