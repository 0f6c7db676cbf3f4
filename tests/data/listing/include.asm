    org 7C00h
    call print
    jmp $
%include "lib/print.inc"
    db 1
