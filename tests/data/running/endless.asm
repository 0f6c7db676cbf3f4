; Prints a line to port E9h for ever.
org 7c00h
    xor ax, ax
    mov ds, ax
.line:
    mov si, message
.next:
    lodsb
    test al, al
    jz .line
    out 0e9h, al
    jmp .next
message db 'again', 10, 0
times 510-($-$$) db 0
dw 0aa55h
