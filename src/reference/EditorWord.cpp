#include "reference/EditorWord.h"

#include "reference/ReferenceWord.h"

#include <Qsci/qsciscintilla.h>

#include <algorithm>
#include <string>

namespace {

// Bytes read on either side of the position: more than any word, enough to see the comment
// or string of an ordinary line. A line whose start is farther away is not searched for one.
constexpr long Reach = 4096;

} // namespace

QString EditorWordAt(const QsciScintilla& editor, long position, bool codeOnly) {
    if (position < 0)
        return {};
    const long line = editor.SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, position);
    const long lineStart = editor.SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line);
    const long lineEnd = editor.SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, line);
    if (codeOnly && position - lineStart > Reach)
        return {};
    const long from = std::max(lineStart, position - Reach);
    const long to = std::min(lineEnd, position + 64);
    std::string bytes(static_cast<std::size_t>(to - from), '\0');
    // SCI_GETTEXTRANGE writes a terminating NUL after the range.
    bytes.push_back('\0');
    editor.SendScintilla(QsciScintillaBase::SCI_GETTEXTRANGE, static_cast<int>(from),
                         static_cast<int>(to), bytes.data());
    bytes.pop_back();
    const auto offset = static_cast<std::size_t>(position - from);
    if (codeOnly && !IsCodeAt(bytes, offset))
        return {};
    return ReferenceWordAt(bytes, offset);
}
