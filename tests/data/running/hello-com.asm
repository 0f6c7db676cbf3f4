; A DOS program: prints a line through DOS and ends with code 5.
org 100h
    mov dx, message
    mov ah, 09h
    int 21h
    mov ax, 4c05h
    int 21h
message db 'Hello from DOS', 13, 10, '$'
