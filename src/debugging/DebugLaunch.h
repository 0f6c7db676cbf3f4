#pragma once

#include "debugging/ListingMap.h"
#include "debugging/ProgramSet.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The map of what NASM just made of source: the listing and the image beside it, and the map
// file's text. Throws FileError naming the file that could not be read.
ListingMap ListingMapOf(const QString& source, const QByteArray& mapText);

// What 调试 does with an assembled source: the programs to debug (today the one source, loaded
// where its origin puts it), or the reason it cannot be debugged, said to the user instead.
struct DebugPlan {
    ProgramSet programs; // empty where nothing was read (a DOS program)
    QString refusal;     // empty: start
};

// Throws FileError naming a file of NASM's that could not be read.
DebugPlan PlanDebug(const QString& source, const QString& binary, std::optional<quint32> origin,
                    const QByteArray& mapText);
