#pragma once

#include <QByteArray>

#include <optional>
#include <sys/types.h>

// The names of the files a save makes beside the file it writes, which carry the writer's
// process id, so that a later start can tell its own leftovers from anything else and knows
// whether their writer still runs.

// The template (for mkostemp) of the new content written beside target before it takes its
// place.
QByteArray TemporaryTemplate(const QByteArray& target, pid_t writer);
// The template of the old content kept beside target while target itself is written into.
QByteArray KeptCopyTemplate(const QByteArray& target, pid_t writer);

// The writer named by a temporary of target's, or nothing for any other name (another file's
// temporary, a kept copy, another program's file).
std::optional<pid_t> WriterOfTemporary(const QByteArray& target, const QByteArray& name);
// The writer named by a kept copy of target's, or nothing for any other name.
std::optional<pid_t> WriterOfKeptCopy(const QByteArray& target, const QByteArray& name);

// Whether a process of that id runs (one of another user's counts); one that has ended and waits
// for its parent to collect it does not.
bool ProcessRuns(pid_t pid);

// Removes the temporaries beside target whose writer no longer runs: a save that was killed
// left them. Anything else there stays.
void RemoveDeadTemporaries(const QByteArray& target);
