; A flat binary with no boot mark: not a boot sector and not a .COM program.
org 0
    jmp $
    db 'not a boot sector'
