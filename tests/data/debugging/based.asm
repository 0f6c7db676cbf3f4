; Written from offset 0: real mode through CS = 07C0h, protected mode through a code segment
; whose base is 7C00h.
    jmp 07C0h:start
start:
    cli
    mov ax, cs
    mov ds, ax
    lgdt [gdt_pointer]
    mov eax, cr0
    or eax, 1
    mov cr0, eax
    jmp dword 08h:protected
    bits 32
protected:
    mov eax, 0CAFEh
    mov ecx, 3
again:
    loop again
    jmp $
gdt: dq 0
    dq 00409A007C00FFFFh
gdt_pointer: dw $ - gdt - 1
    dd gdt + 7C00h
    times 510-($-$$) db 0
    dw 0AA55h
