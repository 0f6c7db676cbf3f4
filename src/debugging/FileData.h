#pragma once

#include "debugging/StopHistory.h"

#include <cstdint>
#include <optional>
#include <vector>

// Where the open file holds data, from its start up to `size`, as the file system tells through
// lseek's SEEK_DATA and SEEK_HOLE: the rest are holes, which read as zeros. A file system may
// call zeros data, never data a hole. None where it cannot tell.
std::optional<std::vector<StopHistory::Stretch>> DataOfFile(int descriptor, std::uint32_t size);
