; Protected mode with a GDT of three entries and an empty IDT: loading selector 18h, past the
; GDT's limit, raises #GP; the empty IDT turns it into a double fault, then a triple fault.
    org 7C00h
    cli
    xor ax, ax
    mov ds, ax
    lgdt [gdt_pointer]
    lidt [idt_pointer]
    mov eax, cr0
    or eax, 1
    mov cr0, eax
    jmp 08h:protected
    bits 32
protected:
    mov ax, 10h
    mov ds, ax
    mov ss, ax
    mov esp, 90000h
    xchg bx, bx
    mov ax, 18h
    mov es, ax
    jmp $
gdt: dq 0
    dq 00CF9A000000FFFFh
    dq 00CF92000000FFFFh
gdt_pointer: dw $ - gdt - 1
    dd gdt
idt_pointer: dw 0
    dd 0
    times 510-($-$$) db 0
    dw 0AA55h
