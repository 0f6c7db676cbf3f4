#!/bin/sh
# Stands in for a compiler that prints 300,000 numbered lines.
seq -f 'line %.0f' 1 300000
