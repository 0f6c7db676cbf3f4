; Reports every key the keyboard sends, to port E9h, one line each: "down 1e c--" when a key
; goes down (its scan code, then Ctrl, Shift and Alt as held at that moment), "repeat 1e" for
; each make code while it is down, "up 1e 0012" when it goes up (BIOS timer ticks, in hex, since
; it went down). Prefixed keys (E0h) show as "e0" plus the code. It takes IRQ 1 itself, so
; that it sees the keyboard's own codes, not the BIOS's reading of them.
org 7c00h
    cli
    xor ax, ax
    mov ds, ax
    mov es, ax
    mov ss, ax
    mov sp, 7c00h
    mov di, downAt
    mov cx, 256
    rep stosw
    mov word [9*4], keyboard
    mov word [9*4+2], 0
    mov si, ready
    call print
    sti
main:
    cli
    mov bx, [tail]
    cmp bx, [head]
    jne .take
    sti
    hlt
    jmp main
.take:
    mov al, [queue+bx]
    inc bx
    and bx, 15
    mov [tail], bx
    sti
    call report
    jmp main

; One scan code in AL.
report:
    cmp al, 0e0h
    jne .code
    mov byte [prefix], 80h
    ret
.code:
    mov ah, al
    and al, 7fh
    or al, [prefix]          ; E0h-prefixed keys have their own table entries
    mov byte [prefix], 0
    xor bh, bh
    mov bl, al
    shl bx, 1
    test ah, 80h
    jnz .up
    call modifier
    or [mods], dl
    cmp word [downAt+bx], 0
    jne .repeat
    mov dx, [46ch]
    or dx, 1                 ; never 0, which means up
    mov [downAt+bx], dx
    mov si, downText
    call print
    call code
    mov al, ' '
    out 0e9h, al
    mov ah, [mods]
    mov al, '-'
    test ah, 1
    jz .noCtrl
    mov al, 'c'
.noCtrl:
    out 0e9h, al
    mov al, '-'
    test ah, 2
    jz .noShift
    mov al, 's'
.noShift:
    out 0e9h, al
    mov al, '-'
    test ah, 4
    jz .noAlt
    mov al, 'a'
.noAlt:
    out 0e9h, al
    jmp newline
.repeat:
    mov si, repeatText
    call print
    call code
    jmp newline
.up:
    call modifier
    not dl
    and [mods], dl
    mov si, upText
    call print
    call code
    mov al, ' '
    out 0e9h, al
    mov dx, [46ch]
    or dx, 1
    sub dx, [downAt+bx]
    mov word [downAt+bx], 0
    mov al, dh
    call hex
    mov al, dl
    call hex
newline:
    mov al, 10
    out 0e9h, al
    ret

; DL: the modifier bit of the key in BX/2 (1 Ctrl, 2 Shift, 4 Alt), else 0.
modifier:
    xor dl, dl
    mov al, bl
    shr al, 1                ; either hand's
    cmp al, 1dh
    jne .shift
    mov dl, 1
.shift:
    cmp al, 2ah
    je .isShift
    cmp al, 36h
    jne .alt
.isShift:
    mov dl, 2
.alt:
    cmp al, 38h
    jne .done
    mov dl, 4
.done:
    ret

; The code of the key in BX/2, "e0" before a prefixed one's.
code:
    mov ax, bx
    shr ax, 1
    test al, 80h
    jz .plain
    push ax
    mov al, 0e0h
    call hex
    pop ax
.plain:
    and al, 7fh
hex:
    push ax
    shr al, 4
    call digit
    pop ax
digit:
    and al, 0fh
    add al, '0'
    cmp al, '9'
    jbe .out
    add al, 'a' - '9' - 1
.out:
    out 0e9h, al
    ret

print:
    lodsb
    test al, al
    jz .done
    out 0e9h, al
    jmp print
.done:
    ret

keyboard:
    push ax
    push bx
    in al, 60h
    mov bx, [cs:head]
    mov [cs:queue+bx], al
    inc bx
    and bx, 15
    mov [cs:head], bx
    mov al, 20h
    out 20h, al
    pop bx
    pop ax
    iret

ready: db "ready", 10, 0
downText: db "down ", 0
repeatText: db "repeat ", 0
upText: db "up ", 0
prefix: db 0
mods: db 0
head: dw 0
tail: dw 0
queue: times 16 db 0
times 510-($-$$) db 0
dw 0aa55h
; Beyond the sector: when each key went down, by its code.
downAt equ 8000h
