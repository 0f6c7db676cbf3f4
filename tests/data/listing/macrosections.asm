; Sections named by a macro and by a computed name: the listing shows them unexpanded.
    org 7C00h
%macro part 1
    section .text.%1
%endmacro
    jmp main
part a
one:
    mov al, 1
    ret
part b
two:
    mov al, 2
    ret
    section .text
main:
    call one
    call two
    jmp $
%assign n 3
    section .data %+ n
    db 3
