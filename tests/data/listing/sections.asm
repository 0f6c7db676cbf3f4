    org 100h
section .text
    mov ax, message
    ret
section .data
message: db "hi", 0
section .bss
buffer: resb 300
section .text
    mov bx, buffer
