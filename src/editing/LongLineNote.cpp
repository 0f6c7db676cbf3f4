/*
 * Words the status bar's warning about a very long line, counting lines from 1.
 */
#include "editing/LongLineNote.h"

#include "platform/editor/SourceEditor.h"

QString LongLineNote(const LongestLine& longest) {
    if (longest.characters < SlowLineCharacters)
        return {};
    return QStringLiteral("第 %1 行很长（%2 个字符），在其中输入会很慢")
        .arg(longest.line + 1)
        .arg(longest.characters);
}
