/*
 * Holds the starter programs, assembly sources and one disk layout, as raw strings in a table that
 * is built once and handed out by reference. The boot sector and protected-mode entries stand
 * alone, while the files of the MBR entry depend on one another by name, sector and load address.
 * The programs print a zero-terminated message, write status 0 to port F4h and then loop on hlt,
 * which keeps the processor from running on into the message bytes if the write does not stop the
 * machine.
 */
#include "disks/SourceTemplates.h"

// In the MBR entry, sector 100 stands in both user_lba and the layout, and segment 1000h matches
// the layout's 10000h (1000h * 16), so these change together, as do the file names. The MBR reads
// one sector first because the program's length is in its header. A 700-byte program stores (700 +
// 511) / 512 = 2; dec cx leaves 1, and that sector is read from 101 to offset 512, where bx
// already points. A one-sector program makes dec cx zero and is entered at once. read_sectors
// pushes cx because the word loop uses it up.
const QList<SourceTemplate>& SourceTemplates() {
    // In the protected-mode entry, selectors 8 and 16 are byte offsets of the second and third
    // 8-byte GDT descriptors, so a descriptor inserted before them shifts both. The far jump after
    // setting PE loads CS with the 32-bit code segment, and the code after it must be assembled
    // under bits 32. BIOS calls no longer work there, so interrupts stay off and the text goes
    // straight to video memory, character in al and colour in ah. In all the boot sectors, the
    // times 510 padding makes assembly fail when the code outgrows the sector.
    static const QList<SourceTemplate> templates{
        {QStringLiteral("引导扇区(&B)"),
         {{QStringLiteral("boot.asm"),
           QByteArrayLiteral(
               R"vexlo(; 引导扇区模板：BIOS 把它读到 0000:7C00h 并跳到这里。它在屏幕上和端口 E9h 输出一行字，
; 然后把状态 0 写到端口 F4h，结束运行。

        org 7c00h

start:
        xor ax, ax
        mov ds, ax
        mov ss, ax
        mov sp, 7c00h
        mov si, message
.next:
        lodsb
        test al, al
        jz .done
        mov ah, 0eh             ; BIOS 电传打字输出
        xor bx, bx
        int 10h
        out 0e9h, al            ; 也送到输出面板
        jmp .next
.done:
        xor al, al
        out 0f4h, al            ; 状态 0：运行结束
.halt:
        hlt
        jmp .halt

message db "Hello from the boot sector", 13, 10, 0

        times 510 - ($ - $$) db 0
        dw 0aa55h               ; BIOS 只引导以 55 AA 结尾的扇区
)vexlo")}}},
        {QStringLiteral("主引导扇区和用户程序（含磁盘布局）(&M)"),
         {{QStringLiteral("mbr.asm"),
           QByteArrayLiteral(
               R"vexlo(; 主引导扇区模板：通过硬盘端口 1F0h–1F7h（LBA28，主盘）从逻辑扇区 100 读入用户程序，
; 装到 1000h:0000h（线性地址 10000h），然后跳到它的入口。用户程序的头部：
; 第一个字是它占的扇区数，第二个字是入口的偏移。

        org 7c00h

user_lba     equ 100
user_segment equ 1000h

start:
        cli
        xor ax, ax
        mov ds, ax
        mov ss, ax
        mov sp, 7c00h
        sti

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
        call read_sectors       ; 再读其余的扇区
.jump:
        mov ax, [es:2]
        mov [entry], ax
        mov [entry + 2], es
        jmp far [entry]

; 读 cl 个扇区：si 是起始逻辑扇区号（小于 65536），读到 es:bx，bx 随之前进。
read_sectors:
        mov dx, 1f2h
        mov al, cl
        out dx, al              ; 1F2h：扇区数
        inc dx
        mov ax, si
        out dx, al              ; 1F3h：LBA 0–7
        inc dx
        mov al, ah
        out dx, al              ; 1F4h：LBA 8–15
        inc dx
        xor al, al
        out dx, al              ; 1F5h：LBA 16–23
        inc dx
        mov al, 0e0h
        out dx, al              ; 1F6h：LBA 方式，主盘
        inc dx
        mov al, 20h
        out dx, al              ; 1F7h：读命令
.sector:
        in al, dx
        and al, 88h
        cmp al, 08h             ; 不忙，且数据已准备好
        jne .sector
        push cx
        mov cx, 256
        mov dx, 1f0h
.word:
        in ax, dx               ; 1F0h：每次一个字
        mov [es:bx], ax
        add bx, 2
        loop .word
        pop cx
        mov dx, 1f7h
        dec cl
        jnz .sector
        ret

entry   dw 0, 0

        times 510 - ($ - $$) db 0
        dw 0aa55h
)vexlo")},
          {QStringLiteral("user.asm"),
           QByteArrayLiteral(
               R"vexlo(; 用户程序模板：主引导扇区从逻辑扇区 100 把它读到 1000h:0000h。头部告诉主引导扇区
; 它有多长、入口在哪里。它输出一行字，然后把状态 0 写到端口 F4h。

        org 0

sectors dw (program_end - $$ + 511) / 512   ; 占用的扇区数
        dw start                            ; 入口的偏移

start:
        mov ax, cs
        mov ds, ax
        mov si, message
.next:
        lodsb
        test al, al
        jz .done
        mov ah, 0eh
        xor bx, bx
        int 10h
        out 0e9h, al
        jmp .next
.done:
        xor al, al
        out 0f4h, al
.halt:
        hlt
        jmp .halt

message db "user program loaded from LBA 100", 13, 10, 0
program_end:
)vexlo")},
          {QStringLiteral("disk.disk"),
           QByteArrayLiteral(R"vexlo(; 磁盘布局：主引导扇区在扇区 0，用户程序在扇区 100
disk = hard 10M
sector 0 = mbr.asm
sector 100 = user.asm at 10000h   ; 主引导扇区把它装到线性地址 10000h
)vexlo")}}},
        {QStringLiteral("保护模式骨架(&P)"),
         {{QStringLiteral("protected.asm"),
           QByteArrayLiteral(
               R"vexlo(; 保护模式骨架：引导扇区打开 A20，装入 GDT，置 CR0 的 PE 位，远跳转进入 32 位代码段，
; 在屏幕第一行写一行字并送到端口 E9h，最后把状态 0 写到端口 F4h。

        org 7c00h
        bits 16

start:
        cli
        xor ax, ax
        mov ds, ax
        mov ss, ax
        mov sp, 7c00h
        in al, 92h              ; 快速 A20
        or al, 2
        out 92h, al
        lgdt [gdt_descriptor]
        mov eax, cr0
        or eax, 1               ; PE
        mov cr0, eax
        jmp code_selector:protected

        bits 32
protected:
        mov ax, data_selector
        mov ds, ax
        mov es, ax
        mov ss, ax
        mov esp, 7c00h
        mov esi, message
        mov edi, 0b8000h        ; 文本显存，平坦的 4 GB 数据段直接寻址
.next:
        lodsb
        test al, al
        jz .done
        out 0e9h, al
        mov ah, 1eh             ; 蓝底黄字
        mov [edi], ax
        add edi, 2
        jmp .next
.done:
        mov al, 10
        out 0e9h, al
        xor al, al
        out 0f4h, al
.halt:
        hlt
        jmp .halt

message db "Running in 32-bit protected mode", 0

        align 8
gdt:    dq 0                                    ; 空描述符
        dw 0ffffh, 0                            ; 代码段：基址 0，界限 4 GB，32 位，可执行可读
        db 0, 10011010b, 11001111b, 0
        dw 0ffffh, 0                            ; 数据段：基址 0，界限 4 GB，可读写
        db 0, 10010010b, 11001111b, 0
gdt_end:

code_selector equ 8
data_selector equ 16

gdt_descriptor:
        dw gdt_end - gdt - 1
        dd gdt

        times 510 - ($ - $$) db 0
        dw 0aa55h
)vexlo")}}},
    };
    // The static table is built on the first call and lives until the program ends, so callers may
    // keep the reference.
    return templates;
}
