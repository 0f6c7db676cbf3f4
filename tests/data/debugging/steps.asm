    org 7C00h
start:
    mov ax, 1234h
    xor ax, ax
    mov ax, 21
    call double
    mov cx, 3
count:
    loop count
    mov al, 'V'
    mov ah, 0Eh
    int 10h
    call shout
    jmp $
double:
    add ax, ax
    ret
%include "shout.inc"
    times 510-($-$$) db 0
    dw 0AA55h
; nothing runs after the signature
