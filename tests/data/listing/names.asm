    org 7C00h
%include "lib/names.inc"
    mov ax, COLUMNS
    jmp $
