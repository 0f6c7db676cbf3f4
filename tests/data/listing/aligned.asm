; smartalign pads with a short jump over nops.
%use smartalign
    alignmode generic
    org 7C00h
    nop
    align 16
    nop
