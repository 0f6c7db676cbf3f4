; 单步进入 over writes of the screen's memory, with instructions between them that write
; nothing, after which the debugger does not read the screen again.
    org 7C00h
    mov ax, 0B800h
    mov es, ax
    xor di, di
    mov ax, 1E41h
    mov [es:di], ax
    inc ax
    add di, 2
    stosw
    inc ax
    mov [es:di], al
    jmp $
    times 510-($-$$) db 0
    dw 0AA55h
