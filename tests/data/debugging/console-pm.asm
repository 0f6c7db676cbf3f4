; 调试命令的样例：进入保护模式，GDT 里有代码段、数据段和一个 TSS，IDT 里有一个中断门
        org 0x7c00
        bits 16
start:
        cli
        xor ax, ax
        mov ds, ax
        lgdt [gdt_pointer]
        lidt [idt_pointer]
        mov eax, cr0
        or eax, 1
        mov cr0, eax
        jmp 0x0008:protected

        bits 32
protected:
        mov ax, 0x0010
        mov ds, ax
        mov es, ax
        mov ss, ax
        mov esp, 0x7c00
        mov ax, 0x0018
        ltr ax
        mov eax, 0x12345678
stop:
        mov ebx, eax
        jmp $

handler:
        iret

        align 8
gdt:    dq 0
        dq 0x00cf9a000000ffff           ; 代码段：基址 0，界限 4 GB，可执行、可读，32 位
        dq 0x00cf92000000ffff           ; 数据段：基址 0，界限 4 GB，可读写
        dw 103, tss, 0x8900, 0          ; TSS：界限 103，32 位，可用
gdt_pointer:
        dw $ - gdt - 1
        dd gdt

idt:    dw handler, 0x0008, 0x8e00, 0   ; 0 号中断：中断门，指向 handler
idt_pointer:
        dw $ - idt - 1
        dd idt

tss:    times 104 db 0

        times 510-($-$$) db 0
        dw 0xaa55
