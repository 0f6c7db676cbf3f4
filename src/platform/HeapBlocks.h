#pragma once

// Makes the C library give large blocks back to the system as soon as they are freed, for the
// rest of the process; called again, it does nothing more.
void ReturnLargeBlocksWhenFreed();
