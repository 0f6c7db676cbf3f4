; Protected mode, a TSS for the stack of ring 0, down to ring 3 by retf, and back up to ring 0
; through a call gate.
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
    mov ax, 28h
    ltr ax
    push dword 23h
    push dword 80000h
    push dword 1Bh
    push dword user
    retf
user:
    mov eax, 3
    call 33h:0
kernel:
    mov eax, 0
    jmp $
gdt: dq 0
    dq 00CF9A000000FFFFh
    dq 00CF92000000FFFFh
    dq 00CFFA000000FFFFh
    dq 00CFF2000000FFFFh
    dw 67h, tss
    db 0, 89h, 0, 0
    dw kernel, 08h
    db 0, 0ECh
    dw 0
gdt_pointer: dw $ - gdt - 1
    dd gdt
tss: dd 0
    dd 90000h
    dd 10h
    times 104-12 db 0
    times 510-($-$$) db 0
    dw 0AA55h
