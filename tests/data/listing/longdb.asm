    org 100h
    mov si, text
text: db "A line of text long enough to continue over several listing lines", 0
    ret
