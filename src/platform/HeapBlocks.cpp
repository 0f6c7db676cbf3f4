#include "platform/HeapBlocks.h"

#include <malloc.h>

void ReturnLargeBlocksWhenFreed() {
    // Scintilla grows its buffers, the index of a large file's line starts among them, by
    // copying each into a new, larger block. glibc serves a block below its mmap threshold from
    // the heap and raises that threshold to the size of every mapped block freed (up to
    // 32 MiB), so the copies left behind while a large file loads stay resident in the heap: a
    // tenth of the file's size at 118 MiB. A fixed threshold, which glibc never moves, keeps
    // blocks of 2 MiB and more in mappings of their own, unmapped when freed. It stays above
    // the reader's blocks of about 1 MiB, which the heap hands out again without a page fault.
    constexpr int Threshold = 2 << 20;
    static const bool done = mallopt(M_MMAP_THRESHOLD, Threshold) == 1;
    static_cast<void>(done);
}
