; A DOS .COM program to step through: registers and flags, a loop, a call, a line printed
; through DOS, the end.
    org 100h
start:
    mov ax, 1234h
    xor ax, ax
    mov cx, 3
again:
    inc ax
    loop again
    call triple
    mov dx, greeting
    mov ah, 09h
    int 21h
    mov ax, 4C00h
    int 21h

triple:
    mov bx, ax
    add ax, bx
    add ax, bx
    ret

greeting db 'Hello from DOS', 13, 10, '$'
