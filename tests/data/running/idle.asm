; Writes one line to port E9h, then idles in hlt for ever.
org 7c00h
    mov al, '*'
    out 0e9h, al
    mov al, 10
    out 0e9h, al
.halt:
    hlt
    jmp .halt
times 510-($-$$) db 0
dw 0aa55h
