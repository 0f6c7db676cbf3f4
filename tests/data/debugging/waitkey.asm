    org 7C00h
    xor ah, ah
    int 16h
    jmp $
    times 510-($-$$) db 0
    dw 0AA55h
