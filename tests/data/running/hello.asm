; Prints a line through the BIOS and port E9h, one yellow-on-blue character, a line on the first
; serial port, then ends the run with status 3 through port F4h.
org 7c00h
    xor ax, ax
    mov ds, ax
    mov si, message
.next:
    lodsb
    test al, al
    jz .coloured
    mov ah, 0eh
    mov bx, 0007h
    int 10h
    out 0e9h, al
    jmp .next
.coloured:
    mov al, 10
    out 0e9h, al
    mov ah, 02h             ; the cursor to row 5, column 10
    xor bh, bh
    mov dx, 050ah
    int 10h
    mov ax, 0958h           ; 'X', yellow on blue
    mov bx, 001eh
    mov cx, 1
    int 10h
    mov dx, 3f8h
    mov si, serial
.serial:
    lodsb
    test al, al
    jz .exit
    out dx, al
    jmp .serial
.exit:
    mov al, 3
    out 0f4h, al
.halt:
    hlt
    jmp .halt
message db 'Hello from the boot sector', 0
serial db 'serial line', 10, 0
times 510-($-$$) db 0
dw 0aa55h
