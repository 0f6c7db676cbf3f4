; KERNEL.BIN：只占一个目录项和几个簇，使 LOADER.BIN 不在根目录的第一项、也不从第 2 簇开始。

        org 0
        times 1500 db 0cch
