; Protected mode with an IDT whose vector 20h is an interrupt gate to a handler of the
; program's, the IDT loaded after the switch: int 20h called with AH = 1, then with AH = 2.
    org 7C00h
    cli
    xor ax, ax
    mov ds, ax
    lgdt [gdt_pointer]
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
    lidt [idt_pointer]
    mov ah, 1
    int 20h
    mov ah, 2
    int 20h
    jmp $
handler:
    inc ebx
    iret
gdt: dq 0
    dq 00CF9A000000FFFFh
    dq 00CF92000000FFFFh
gdt_pointer: dw $ - gdt - 1
    dd gdt
idt: times 20h dq 0
    dw handler, 08h
    db 0, 8Eh
    dw 0
idt_pointer: dw $ - idt - 1
    dd idt
    times 510-($-$$) db 0
    dw 0AA55h
