#pragma once

#include "platform/files/LineEnds.h"

// How saving ends the lines (选项 > 换行符), stored as the setting LineEnding: "crlf", "lf" or
// "original". CR LF, as files have always been written, when the setting is absent or holds a
// value it does not know.
enum class LineEndChoice { AsTheFile, CRLF, LF };

LineEndChoice GetLineEndChoice();
// Throws SettingsError when the settings file cannot be written; the choice holds for this run.
void SetLineEndChoice(LineEndChoice choice);

// The break a document is written with: the file's own (fileEnd) for AsTheFile.
LineEnd WrittenLineEnd(LineEndChoice choice, LineEnd fileEnd);
// A new document's lines: LF when that is chosen, else CR LF.
LineEnd NewDocumentLineEnd(LineEndChoice choice);
