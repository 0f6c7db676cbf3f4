; Memory written once, by a rep and by a call's push; a loop to test a condition on; the
; BIOS called with two values of AH.
    org 7C00h
    cli
    xor ax, ax
    mov ds, ax
    mov es, ax
    mov ss, ax
    mov sp, 7C00h
    mov word [7E00h], 1234h
    mov di, 7E20h
    mov ax, 0ABCDh
    mov cx, 16
    rep stosw
    call nothing
    xor bx, bx
again:
    inc bx
    nop
    cmp bx, 100
    jne again
    mov ah, 03h
    xor bh, bh
    int 10h
    mov ax, 0E41h
    int 10h
done:
    jmp $
nothing:
    ret
    times 510-($-$$) db 0
    dw 0AA55h
