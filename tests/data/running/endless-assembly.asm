; Assembles for hours: a loop of the preprocessor that writes nothing and holds its memory.
%assign i 0
%rep 1000000
%rep 1000000
%assign i i+1
%endrep
%endrep
