; What stepping back goes over: calls keeping a count and the stack's place, a rep movsb across a
; page's end, one into the screen's memory, int 10h (whose handler writes in the BIOS's shadow
; RAM), and an instruction the program rewrites before it runs it again.
    org 7C00h
start:
    xor ax, ax
    mov ds, ax
    mov es, ax
    mov ss, ax
    mov sp, 7C00h
    call bump
    call bump
    mov si, message
    mov di, 0FF0h
    mov cx, message_end - message
    cld
    rep movsb
    mov ax, 0B800h
    mov es, ax
    mov si, message
    xor di, di
    mov cx, message_end - message
    rep movsb
    mov word [count], 0
    mov ax, 0E41h
    int 10h
patch:
    mov al, 1
    mov byte [patch + 1], 5
    cmp al, 5
    jne patch
    jmp $
bump:
    inc word [count]
    mov [saved], sp
    ret
message:
    db 'B', 1Eh, 'a', 1Eh, 'c', 1Eh, 'k', 1Eh, ' ', 1Eh, 't', 1Eh, 'o', 1Eh, ' ', 1Eh
    db 's', 1Eh, 't', 1Eh, 'a', 1Eh, 'r', 1Eh, 't', 1Eh, '!', 1Eh, '!', 1Eh, '!', 1Eh
message_end:
count:
    dw 0
saved:
    dw 0
    times 510-($-$$) db 0
    dw 0AA55h
