; 调试命令的样例：实模式的引导扇区，BIOS 把它装在 0x7c00
        org 0x7c00
start:
        cli
        xor ax, ax
        mov ds, ax
        mov ss, ax
        mov sp, 0x7c00
        sti
        mov ax, 0x07c0
        mov cx, 3
again:
        add ax, cx
        loop again
        mov byte [counter], 5
        mov bx, message
        push 0x1234
done:
        jmp $

message db 'Hi', 0
counter db 0

        times 510-($-$$) db 0
        dw 0xaa55
