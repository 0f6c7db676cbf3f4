; A times line that NASM lists on two lines, its repeat on the second.
    org 7C00h
there:
    times 16 db 1, 2, 3, 4, 5
    times 4 jmp there
    nop
