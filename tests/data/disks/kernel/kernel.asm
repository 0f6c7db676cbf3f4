; 内核，在扇区 9 起的两个扇区：加载程序读入后输出，状态 9。

        org 0a000h

        xor ax, ax
        mov ds, ax
        mov si, message
.print:
        lodsb
        test al, al
        jz .done
        out 0e9h, al
        jmp .print
.done:
        mov al, 9
        out 0f4h, al
.halt:
        hlt
        jmp .halt

message db "kernel from sector 9", 13, 10
        times 520 db "-"
        db 13, 10, 0
