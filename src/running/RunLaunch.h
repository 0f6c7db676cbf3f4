#pragma once

#include "running/OriginProbe.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

// What 运行 does with an assembled program: the machine its origin calls for, and where a
// boot image's first sector lacks the mark a BIOS boots by, the question asked before it runs.
struct RunPlan {
    RunEngine engine = RunEngine::BootImage;
    QString question; // empty: nothing to ask
};

// binary names the program in the question; firstSector is its first 512 bytes (fewer when it
// is shorter).
RunPlan PlanRun(const QString& binary, std::optional<quint32> origin, QByteArrayView firstSector);
