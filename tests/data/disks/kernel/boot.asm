; 硬盘的引导扇区：用 int 13h 的 CHS 读法读入扇区 2 起的加载程序（柱面 0、磁头 0、扇区 3 起），
; 装到 0000:8000h 后跳过去，dl 中仍是引导驱动器。

        org 7c00h

        cli
        xor ax, ax
        mov ds, ax
        mov es, ax
        mov ss, ax
        mov sp, 7c00h
        sti
        mov bx, 8000h
        mov ax, 0201h           ; 读 1 个扇区
        mov cx, 0003h           ; 柱面 0，扇区 3：LBA 2
        mov dh, 0
        int 13h
        jc .failed
        jmp 0000h:8000h
.failed:
        mov al, 1
        out 0f4h, al
        hlt

        times 510 - ($ - $$) db 0
        dw 0aa55h
