/*
 * Does the bench's basic work with direct library calls, to show what that work costs at least. A
 * file is read into a Buffer, converted by IcuConvert if need be, put into an editor by
 * AppendWithoutUndo, and taken out again through EditorBytes and SaveWhole. A failed read,
 * conversion or save ends the program through Fail.
 */
#include "Floors.h"

#include "Measure.h"

#include <Qsci/qsciscintilla.h>

#include <QFile>
#include <QSaveFile>

#include <unicode/ucnv.h>

#include <vector>

Buffer ReadWhole(const QString& fileName) {
    QFile in(fileName);
    if (!in.open(QIODevice::ReadOnly))
        Fail("cannot read " + fileName.toStdString());
    Buffer buffer;
    buffer.size = static_cast<std::size_t>(in.size());
    buffer.data.reset(new char[buffer.size]);
    if (in.read(buffer.data.get(), static_cast<qint64>(buffer.size)) !=
        static_cast<qint64>(buffer.size))
        Fail("short read of " + fileName.toStdString());
    return buffer;
}

Buffer IcuConvert(const char* from, const char* to, std::string_view text, std::size_t capacity) {
    UErrorCode error = U_ZERO_ERROR;
    UConverter* source = ucnv_open(from, &error);
    // ICU calls do nothing once error holds a failure, so one check covers both opens.
    UConverter* target = ucnv_open(to, &error);
    if (U_FAILURE(error))
        Fail(std::string("cannot open ICU converters: ") + u_errorName(error));
    Buffer out;
    out.data.reset(new char[capacity]);
    // ICU converts by way of UTF-16. The pivot is refilled as often as needed, so the text may be
    // far longer than it.
    std::vector<UChar> pivot(64 * 1024);
    UChar* pivotSource = pivot.data();
    UChar* pivotTarget = pivot.data();
    char* written = out.data.get();
    const char* read = text.data();
    // The two true arguments start from a clean state and treat the end of the text as final. A
    // result larger than capacity sets an error and fails below.
    ucnv_convertEx(target, source, &written, out.data.get() + capacity, &read,
                   text.data() + text.size(), pivot.data(), &pivotSource, &pivotTarget,
                   pivot.data() + pivot.size(), true, true, &error);
    ucnv_close(source);
    ucnv_close(target);
    if (U_FAILURE(error))
        Fail(std::string("ICU conversion failed: ") + u_errorName(error));
    out.size = static_cast<std::size_t>(written - out.data.get());
    return out;
}

void AppendWithoutUndo(QsciScintilla* editor, std::string_view text) {
    editor->SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, false);
    editor->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT,
                          static_cast<unsigned long>(text.size()), text.data());
}

// The view holds only until the editor's text is next changed or the editor is deleted.
std::string_view EditorBytes(QsciScintilla* editor) {
    const auto length =
        static_cast<std::size_t>(editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
    const auto* bytes = reinterpret_cast<const char*>(
        editor->SendScintilla(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
    return {bytes, length};
}

void SaveWhole(const QString& fileName, std::string_view bytes, std::string_view mark) {
    // QSaveFile writes to a temporary file that replaces the old one in commit, so a failed write
    // leaves the old file whole.
    QSaveFile out(fileName);
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(mark.data(), static_cast<qint64>(mark.size())) !=
            static_cast<qint64>(mark.size()) ||
        out.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
            static_cast<qint64>(bytes.size()) ||
        !out.commit())
        Fail("cannot save " + fileName.toStdString());
}
