#pragma once

#include <QString>

#include <cstdint>
#include <vector>

// A breakpoint of a source's margin as the console lists it: where it is, and the linear
// addresses of its line's bytes in the session (none without one).
struct LineBreakpoint {
    QString file; // its file's name
    int line = 0; // 1-based
    std::vector<std::uint32_t> addresses;
    bool operator==(const LineBreakpoint&) const = default;
};
