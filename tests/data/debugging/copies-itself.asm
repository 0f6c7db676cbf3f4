; Loaded at 7C00h, it copies itself to its origin, 7A00h, and goes on there.
    org 7A00h
    xor ax, ax
    mov ds, ax
    mov es, ax
    mov si, 7C00h
    mov di, 7A00h
    mov cx, 256
    cld
    rep movsw
    jmp 0:moved
moved:
    mov bx, 1234h
    jmp $
    times 510-($-$$) db 0
    dw 0AA55h
