struc point
    .x: resw 1
    .y: resw 1
endstruc
    org 7C00h
    mov ax, point_size
absolute 500h
counter: resw 1
section .text
    inc word [counter]
