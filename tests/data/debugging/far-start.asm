; No org: the sector reaches its own offsets through CS = 07C0h.
    jmp 07C0h:start
start:
    mov ax, cs
    mov ds, ax
    mov bx, [value]
    jmp $
value: dw 0BEEFh
    times 510-($-$$) db 0
    dw 0AA55h
