#pragma once

#include <sys/types.h>

// CPU time and memory of another running process, read from /proc.

// User and system time of the whole process, its ended threads included, in milliseconds (the
// kernel counts it in ticks of 10 ms).
double ProcessCpuMs(pid_t pid);

// The run time of the process's live threads in milliseconds, to the nanosecond: fine enough
// for one keystroke, but blind to threads that have ended.
double ThreadsCpuMs(pid_t pid);

// Peak resident memory (VmHWM) in bytes.
double PeakResidentBytes(pid_t pid);

// Waits until the process and the X server have been idle for quietMs: no thread runnable and
// no CPU time added; with busyFrom, only once its live threads have run past that many
// milliseconds (the work that was asked for has started). False when that did not happen
// within timeoutMs.
bool WaitIdle(pid_t pid, pid_t server, int quietMs, int timeoutMs, double busyFrom = -1);
