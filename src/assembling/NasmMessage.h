#pragma once

#include <QString>
#include <QStringView>

#include <optional>

enum class NasmMessageKind { Error, Warning, Fatal, Note };

// One of NASM's messages as it prints them by default: "file:line: kind: text". The texts are
// views into the line parsed, valid as long as it is: a long output is parsed without copies.
struct NasmMessage {
    QStringView file; // as printed; for a message without a line, whatever precedes the kind
    int line = 0;     // counted from 1; 0 when the message names no line ("nasm: fatal: ...")
    NasmMessageKind kind = NasmMessageKind::Error;
    QStringView text; // after "kind: ", NASM's [-w+...] tag included
};

// The message that a line of NASM's output holds, if any. The kind is found at the first
// ": error:", ": warning:", ": fatal:" or ": note:" with something before it; the line number
// is the ":<digits>" right before that, so a file name may hold spaces, dots, colons and drive
// letters ("C:\a b\x.asm:12: error: ..."). Runs a few comparisons per colon and allocates
// nothing: it is meant for every line of a long output.
// A line that holds no kind but names a disk layout's line ("c08.disk:3: 扇区号不是数字：x",
// as 运行 tells a layout's faults) is an error at that line.
std::optional<NasmMessage> ParseNasmMessage(QStringView line);

// The absolute, cleaned path of a file that a message names: NASM prints names relative to
// the folder it ran in, the source's folder. Empty when the name is empty, or relative while
// no folder is known.
QString ResolveMessageFile(QStringView file, const QString& sourceFolder);
