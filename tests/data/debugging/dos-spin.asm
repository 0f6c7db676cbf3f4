; Steps for ever: three plain instructions round and round.
    org 100h
again:
    inc ax
    add bx, ax
    jmp again
