; FAT12 软盘的引导扇区：在根目录里找 LOADER.BIN，顺着 FAT 的簇链把它读到 0000:9000h，
; 然后跳过去。前面是 1.44 MB 软盘的 BIOS 参数块。

        org 7c00h

        jmp short start
        nop
oem             db "VEXLOFIX"
bytes_per_sec   dw 512
sec_per_clus    db 1
reserved_secs   dw 1
fat_count       db 2
root_entries    dw 224
total_secs      dw 2880
media           db 0f0h
secs_per_fat    dw 9
secs_per_track  dw 18
heads           dw 2
hidden_secs     dd 0
total_secs32    dd 0
drive_number    db 0
                db 0
boot_signature  db 29h
volume_id       dd 20260101h
volume_label    db "FIXTURE    "
fs_type         db "FAT12   "

root_lba   equ 19               ; 保留 1 + FAT 2 × 9
root_secs  equ 14               ; 224 × 32 / 512
data_lba   equ 33
root_buf   equ 1000h
fat_buf    equ 3000h
loader     equ 9000h

start:
        cli
        xor ax, ax
        mov ds, ax
        mov es, ax
        mov ss, ax
        mov sp, 7c00h
        sti
        mov [drive_number], dl

        mov ax, root_lba        ; 读根目录
        mov cx, root_secs
        mov bx, root_buf
        call read_lbas
        mov ax, 1               ; 读第一个 FAT
        mov cx, 9
        mov bx, fat_buf
        call read_lbas

        mov di, root_buf
        mov dx, 224
.entry:
        mov si, loader_name
        mov cx, 11
        push di
        repe cmpsb
        pop di
        je .found
        add di, 32
        dec dx
        jnz .entry
        mov al, 2               ; 没有 LOADER.BIN
        jmp fail

.found:
        mov ax, [di + 26]       ; 第一个簇
        mov bx, loader
.cluster:
        push ax
        add ax, data_lba - 2
        mov cx, 1
        call read_lbas
        pop ax
        ; 下一个簇：FAT12 的表项在字节 簇号 × 3 / 2 处，奇数簇取高 12 位。
        mov si, ax
        shr si, 1
        add si, ax
        mov dx, [fat_buf + si]
        test ax, 1
        jz .even
        shr dx, 4
.even:
        and dx, 0fffh
        mov ax, dx
        cmp ax, 0ff8h
        jb .cluster
        mov dl, [drive_number]
        jmp 0000h:loader

; 读 cx 个扇区，从 LBA ax 起，到 es:bx，bx 随之前进。
read_lbas:
        push ax
        push cx
        xor dx, dx
        div word [secs_per_track]
        mov cl, dl
        inc cl                  ; 扇区从 1 起
        xor dx, dx
        div word [heads]
        mov dh, dl              ; 磁头
        mov ch, al              ; 柱面
        mov dl, [drive_number]
        mov ax, 0201h
        int 13h
        jc .error
        pop cx
        pop ax
        add bx, 512
        inc ax
        loop read_lbas
        ret
.error:
        mov al, 3
fail:
        out 0f4h, al
.halt:
        hlt
        jmp .halt

loader_name db "LOADER  BIN"

        times 510 - ($ - $$) db 0
        dw 0aa55h
