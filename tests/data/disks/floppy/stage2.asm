; 第二阶段：由引导扇区用 int 13h 读入。状态 7 表示它是从驱动器 A（00h）启动的。

        org 8000h

        mov [drive], dl
        mov si, message
.print:
        lodsb
        test al, al
        jz .done
        out 0e9h, al
        jmp .print
.done:
        mov al, 7
        cmp byte [drive], 0
        je .status
        mov al, 99
.status:
        out 0f4h, al
.halt:
        hlt
        jmp .halt

drive   db 0
message db "stage 2 read with int 13h", 13, 10
        times 600 db "."        ; 第二个扇区里也有要输出的字节
        db 13, 10, "end of stage 2", 13, 10, 0
