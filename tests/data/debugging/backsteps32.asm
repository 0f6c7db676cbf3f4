; Into protected mode with flat segments, then writes far above the first megabyte, where the
; guest's RAM file has never held data.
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
    mov es, ax
    mov ss, ax
    mov esp, 90000h
    mov dword [500000h], 0C0FFEE11h
    mov edi, 900FF0h
    mov ecx, 8
    mov eax, 12345678h
    rep stosd
    jmp $
gdt: dq 0
    dq 00CF9A000000FFFFh
    dq 00CF92000000FFFFh
gdt_pointer: dw $ - gdt - 1
    dd gdt
    times 510-($-$$) db 0
    dw 0AA55h
