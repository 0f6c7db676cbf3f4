; Waits for keys with int 16h and echoes each on the screen and to port E9h; Esc ends the line.
org 7c00h
    mov si, 0
.key:
    xor ah, ah
    int 16h
    cmp al, 27
    je .escape
    mov ah, 0eh
    mov bx, 0007h
    int 10h
    out 0e9h, al
    jmp .key
.escape:
    mov al, '!'
    mov ah, 0eh
    int 10h
    out 0e9h, al
    mov al, 10
    out 0e9h, al
    jmp .key
times 510-($-$$) db 0
dw 0aa55h
