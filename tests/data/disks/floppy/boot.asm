; 软盘引导扇区：用 int 13h 读入第二阶段（第 2、3 个扇区，即柱面 0、磁头 0、扇区 2 起），
; 装到 0000:8000h 后跳过去。BIOS 在 dl 中给出引导驱动器，原样交给第二阶段。

        org 7c00h

start:
        cli
        xor ax, ax
        mov ds, ax
        mov es, ax
        mov ss, ax
        mov sp, 7c00h
        sti
        mov bx, 8000h
        mov ax, 0202h           ; 读 2 个扇区
        mov cx, 0002h           ; 柱面 0，扇区 2
        mov dh, 0               ; 磁头 0
        int 13h
        jc failed
        jmp 0000h:8000h
failed:
        mov al, 1
        out 0f4h, al
        hlt
        jmp failed

        times 510 - ($ - $$) db 0
        dw 0aa55h
