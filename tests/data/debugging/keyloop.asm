; Reads keys and writes each to port E9h, until q: then the run ends with status 0.
    org 7C00h
next:
    xor ah, ah
    int 16h
    out 0E9h, al
    cmp al, 'q'
    jne next
    mov al, 0
    out 0F4h, al
    jmp $
    times 510-($-$$) db 0
    dw 0AA55h
