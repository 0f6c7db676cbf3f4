#!/bin/sh
# Stands in for NASM on a Chinese Windows: a file name in GBK bytes (汉字.asm).
printf '\272\272\327\326.asm:3: error: parser: instruction expected\r\n'
