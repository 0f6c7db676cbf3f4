; A DOS program that prints a line through DOS for ever.
org 100h
again:
    mov dx, message
    mov ah, 09h
    int 21h
    jmp again
message db 'forever', 13, 10, '$'
