; 用户程序：由主引导扇区从逻辑扇区 100 装到 1000h:0000h。它通过端口 E9h 输出，也写在屏幕上，
; 最后把状态写到端口 F4h：42 表示它是从 BIOS 驱动器 80h（第一个硬盘）启动的。

        org 0

sectors dw (program_end - $$ + 511) / 512
        dw start

start:
        mov ax, cs
        mov ds, ax
        mov [drive], dl
        mov si, message
        call print
        mov si, tail            ; 在第二个扇区：主引导扇区读了全部扇区才看得到
        call print
        mov al, 42
        cmp byte [drive], 80h
        je .status
        mov al, 99
.status:
        out 0f4h, al
.halt:
        hlt
        jmp .halt

print:
        lodsb
        test al, al
        jz .done
        out 0e9h, al
        mov ah, 0eh
        xor bx, bx
        int 10h
        jmp print
.done:
        ret

drive   db 0
message db "user program from LBA 100", 13, 10, 0

        times 700 db 0
tail    db "second sector read too", 13, 10, 0
program_end:
