; 加载程序，在扇区 2：用 int 13h 的扩展读（AH=42h，按 LBA）把扇区 9 起的内核读到 0000:A000h。

        org 8000h

        mov si, packet
        mov ah, 42h
        int 13h
        jc .failed
        jmp 0000h:0a000h
.failed:
        mov al, 2
        out 0f4h, al
        hlt

packet  db 16, 0                ; 磁盘地址包：大小，保留
        dw 2                    ; 扇区数
        dw 0a000h, 0            ; 缓冲区 偏移:段
        dq 9                    ; 起始 LBA
