#pragma once

#include "disks/DiskLayout.h"

#include <QString>

#include <optional>

// What 运行 does with the active file where disk layouts are concerned: a layout that is active,
// or the one layout in the file's folder that names it, runs as a disk; any other file runs
// alone, as before layouts.
struct LayoutPlan {
    std::optional<DiskLayout> layout; // none: the file runs alone
    // Told instead of running: the layout cannot be read ("c08.disk:3: …"), or several layouts
    // name the file.
    QString error;
};

// activeFile is absolute. A layout in the folder that cannot be read counts as naming the file
// when its text holds the file's name, so that its error is told rather than the file run
// alone.
LayoutPlan PlanLayoutRun(const QString& activeFile);

// The line over a source's NASM output when a layout's sources are assembled one after another.
QString LayoutAssemblyHeading(const QString& source);
