    org 7C00h
    times 3 nop
    times 2 db 1, 2
buffer: resb 20
%rep 2
    inc ax
%endrep
    times 510-($-$$) db 0
    dw 0AA55h
