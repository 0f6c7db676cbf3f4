; Prints a greeting through the BIOS one character at a time.
    org 7C00h
    xor ax, ax
    mov ds, ax
    mov si, greeting
next:
    lodsb
    test al, al
    jz done
    mov ah, 0Eh
    int 10h
    jmp next
done:
    jmp $
greeting: db "Hi!", 0
    times 510-($-$$) db 0
    dw 0AA55h
