; top-level lines only
    org 7C00h
start:
    mov ax, 1234h
    xor ax, ax

    jmp start
