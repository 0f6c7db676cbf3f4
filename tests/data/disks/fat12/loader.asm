; LOADER.BIN：引导扇区在根目录里找到它，按簇链读入 0000:9000h。它占三个簇，最后一个簇里的
; 文字也输出，说明整条簇链都读了。状态 51 表示一切正常。

        org 9000h

        xor ax, ax
        mov ds, ax
        mov si, message
        call print
        mov si, tail
        call print
        mov al, 51
        out 0f4h, al
.halt:
        hlt
        jmp .halt

print:
        lodsb
        test al, al
        jz .done
        out 0e9h, al
        jmp print
.done:
        ret

message db "LOADER.BIN found in the root directory", 13, 10, 0
        times 1100 db 0
tail    db "last cluster of LOADER.BIN", 13, 10, 0
