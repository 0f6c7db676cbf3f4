#pragma once

// AddressSanitizer's start-up function, present only in a process that runs with it. A suite's
// own code is compiled once and linked into a plain and a sanitized build, so whether it runs
// under the sanitizer is known only when it runs.
extern "C" void __asan_init() __attribute__((weak));

inline bool UnderAddressSanitizer() {
    return __asan_init != nullptr;
}
