#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <sys/types.h>
#include <vector>

// A note left in a folder of the program's own while a save runs, removed once the save is over
// (done, or failed and reported). One that a later start finds names a save whose writer was
// ended half-way, and what it left: the file, as it was known when the save began, and the file
// beside it that the save made.
struct SaveMarker {
    enum class Kind {
        Replace, // new content written beside the file, then renamed over it
        InPlace, // the old content kept beside the file, then the file written into
    };
    Kind kind = Kind::Replace;
    pid_t writer = 0;
    QByteArray file;  // the file saved (after symbolic links)
    dev_t device = 0; // its identity when the save began
    ino_t inode = 0;
    qint64 size = 0;    // its length then
    qint64 newSize = 0; // the length the save gives it; -1 when its length cannot tell the
                        // save's progress
    QByteArray beside;  // the temporary or the kept copy
};

// Where saves leave their markers from now on, in this process; none when folder is empty.
void SetSaveMarkerFolder(const QString& folder);

// Leaves the marker in the folder, synced to the disk when sync says so; the marker's file, or
// empty where there is no folder or it cannot be written (the save goes on without it).
QByteArray LeaveSaveMarker(const SaveMarker& marker, bool sync);

struct FoundSaveMarker {
    QByteArray path;                  // the marker's own file
    std::optional<SaveMarker> marker; // none when it cannot be read
};

// The markers in folder.
std::vector<FoundSaveMarker> FindSaveMarkers(const QString& folder);
