; 主引导扇区：通过硬盘端口 1F0h–1F7h 从逻辑扇区 100 读入用户程序，然后跳过去。
; 用户程序的头部：第一个字是它占的扇区数，第二个字是入口的偏移。

        org 7c00h

user_lba     equ 100
user_segment equ 1000h          ; 用户程序装在线性地址 10000h

start:
        cli
        xor ax, ax
        mov ds, ax
        mov ss, ax
        mov sp, 7c00h
        sti
        mov [boot_drive], dl

        mov ax, user_segment
        mov es, ax
        xor bx, bx
        mov si, user_lba
        mov cl, 1
        call read_sectors       ; 先读第一个扇区，得到头部

        mov cx, [es:0]
        dec cx
        jz .jump
        mov si, user_lba + 1
        call read_sectors       ; 再读其余的扇区，紧接在后面
.jump:
        mov ax, [es:2]
        mov [entry], ax
        mov [entry + 2], es
        mov dl, [boot_drive]
        jmp far [entry]

; 以 LBA28 方式读 cl 个扇区：si 是起始扇区号（小于 65536），读到 es:bx，bx 随之前进。
read_sectors:
        mov dx, 1f2h
        mov al, cl
        out dx, al              ; 扇区数
        inc dx
        mov ax, si
        out dx, al              ; LBA 0–7
        inc dx
        mov al, ah
        out dx, al              ; LBA 8–15
        inc dx
        xor al, al
        out dx, al              ; LBA 16–23
        inc dx
        mov al, 0e0h
        out dx, al              ; LBA 方式，主盘，LBA 24–27 为 0
        inc dx
        mov al, 20h
        out dx, al              ; 读命令
.sector:
        in al, dx
        and al, 88h
        cmp al, 08h             ; 不忙，且数据已准备好
        jne .sector
        push cx
        mov cx, 256
        mov dx, 1f0h
.word:
        in ax, dx
        mov [es:bx], ax
        add bx, 2
        loop .word
        pop cx
        mov dx, 1f7h
        dec cl
        jnz .sector
        ret

boot_drive db 0
entry      dw 0, 0

        times 510 - ($ - $$) db 0
        dw 0aa55h
