; Into protected mode, then paging: the first 4 MiB mapped onto themselves, and the page at
; 400000h onto the boot sector's own page, 7000h; GDTR then names the GDT through that page.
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
    xor eax, eax
    mov edi, 9000h
    mov ecx, 3 * 1024
    rep stosd
    mov edi, 0A000h
    mov eax, 3
    mov ecx, 1024
identity:
    stosd
    add eax, 1000h
    loop identity
    mov dword [9000h], 0A003h
    mov dword [9004h], 0B003h
    mov dword [0B000h], 7003h
    mov eax, 9000h
    mov cr3, eax
    mov eax, cr0
    or eax, 80000000h
    mov cr0, eax
    lgdt [paged_pointer]
    mov eax, 1
    jmp $
gdt: dq 0
    dq 00CF9A000000FFFFh
    dq 00CF92000000FFFFh
gdt_pointer: dw $ - gdt - 1
    dd gdt
paged_pointer: dw gdt_pointer - gdt - 1
    dd gdt - 7000h + 400000h
    times 510-($-$$) db 0
    dw 0AA55h
