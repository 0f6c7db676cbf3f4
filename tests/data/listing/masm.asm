; Segments in MASM's order, through NASM's masm package.
%use masm
    org 7C00h
code segment
    mov ax, 1
code ends
data segment
    db 5
data ends
