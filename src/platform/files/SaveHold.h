#pragma once

// Moments of a save written into the file itself, where a test of kill -9 holds the save to
// kill it there: the variable VEXLO_TEST_HOLD_SAVE names one ("marking", "kept-copy",
// "half-written", "written"), and the process stops itself (SIGSTOP) when it comes to it, as a
// scheduler could leave it there; the test that set the variable ends it by its id. Without the
// variable, nothing happens.
enum class SaveMoment {
    Marking,     // the save's marker made and not yet written: nothing it names made yet
    KeptCopy,    // the old content whole beside the file, no byte of the new one in it yet
    HalfWritten, // the first block of the new content written into the file, not the last
    Written,     // every byte written and synced, the kept copy and the marker not yet let go
};

void HoldSaveAt(SaveMoment moment);
