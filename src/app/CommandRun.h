#pragma once

#include <optional>

// `vexlo --run FILE [--timeout SECONDS] [--screen]`: assembles FILE, a source or a disk layout,
// and runs it as 运行 would, with no window and no display, for scripts and for a teacher's loop
// over many programs. The program's output (port E9h, the serial port) goes to standard output
// as it comes, then with --screen the screen's text; NASM's lines and VEXLO's own messages go
// to standard error. The exit status is the byte the program wrote to port F4h, 0 when the
// machine powered off without one, TimeoutStatus when the time ran out and FailureStatus for
// an assembly, layout, emulator or command-line error. Whatever ends it, no emulator stays.
// Returns none when the command line asks for no run: the window is wanted.
std::optional<int> RunWithoutWindow(int argc, char* argv[]);

constexpr int TimeoutStatus = 124;
constexpr int FailureStatus = 125;
// A signal (SIGTERM, SIGINT, SIGHUP) ended the run.
constexpr int SignalStatus = 143;
