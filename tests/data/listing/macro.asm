%macro PUTC 1
    mov al, %1
    call putc
%endmacro
%macro TWICE 1
    PUTC %1
%rep 2
    inc bx
%endrep
%endmacro
    org 7C00h
    PUTC 'A'
    TWICE 'B'
    hlt
putc:
    ret
