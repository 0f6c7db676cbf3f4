/*
 * Loads a whole file as UTF-8 text with CR LF breaks, and turns such text back into bytes for
 * saving. Loading reads the raw bytes, takes the encoding from detection or from the caller, then
 * decodes and evens out the breaks. Saving takes two calls, encoding first and writing second, so
 * the caller learns of lost characters before the file on disk is touched. File errors leave here
 * as FileError.
 */
#include "platform/TextFile.h"

#include "platform/AtomicFile.h"
#include "platform/FileError.h"
#include "platform/encodings.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace {

bool IsUtf16(std::string_view encoding) {
    const std::string name = NormalizeEncodingName(encoding);
    return name == "ucs2le" || name == "ucs2be";
}

std::string ReadAllBytes(const QString& fileName) {
    QFile file(fileName);
    if (QFileInfo(fileName).isDir())
        throw FileError(QStringLiteral("无法打开文件"), fileName, QStringLiteral("这是一个文件夹"));
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("无法打开文件"), fileName, file.errorString());
    std::string bytes;
    bytes.resize(static_cast<std::size_t>(file.size()));
    qint64 filled = 0;
    // Only a read of 0 bytes ends the loop, so a full buffer must grow first: asking for 0 bytes
    // would look like the end. A 10-byte file fills its buffer, grows it to 65546, reads 0 and is
    // cut back to 10.
    for (;;) {
        if (filled == static_cast<qint64>(bytes.size()))
            bytes.resize(bytes.size() + 65536); // the file grew, or its size is not known ahead
        const qint64 got =
            file.read(bytes.data() + filled, static_cast<qint64>(bytes.size()) - filled);
        if (got < 0)
            throw FileError(QStringLiteral("无法读取文件"), fileName, file.errorString());
        if (got == 0)
            break;
        filled += got;
    }
    bytes.resize(static_cast<std::size_t>(filled));
    return bytes;
}

bool IsCrLfOnly(std::string_view text) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p != end) {
        const char* cr = static_cast<const char*>(std::memchr(p, '\r', end - p));
        // The search for LF stops at the CR just found, so the LF of a proper pair is not taken
        // for a lone one.
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', (cr ? cr : end) - p));
        if (lf)
            return false; // a lone LF before the next CR
        if (!cr)
            return true;
        if (cr + 1 == end || cr[1] != '\n')
            return false;
        p = cr + 2;
    }
    return true;
}

} // namespace

// Empty text stays empty; other text always ends with a break afterwards. "a\rb\n\nc" becomes
// "a\r\nb\r\n\r\nc\r\n".
void NormalizeLineBreaks(std::string& text) {
    if (text.empty())
        return;
    const bool endsWithBreak = text.back() == '\n' || text.back() == '\r';
    if (IsCrLfOnly(text)) {
        if (!endsWithBreak)
            text.append("\r\n");
        return;
    }
    std::string out;
    out.reserve(text.size() + text.size() / 16 + 2);
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char c = text[i];
        if (c == '\r') {
            out.append("\r\n");
            // The LF belongs to the CR just written; left in place, it would give a second break.
            if (i + 1 < n && text[i + 1] == '\n')
                ++i;
        } else if (c == '\n') {
            out.append("\r\n");
        } else {
            out.push_back(c);
        }
    }
    if (!endsWithBreak)
        out.append("\r\n");
    text = std::move(out);
}

namespace {

TextFileContents Decode(std::string bytes, std::string encoding) {
    TextFileContents result;
    result.encoding = std::move(encoding);
    // UTF-16 is decoded before its breaks are touched: a CR or LF byte there may be half of a
    // character.
    if (IsUtf16(result.encoding)) {
        result.text = DecodeToUTF8(bytes, result.encoding, &result.droppedBytes);
        NormalizeLineBreaks(result.text);
    } else {
        NormalizeLineBreaks(bytes);
        result.text = DecodeToUTF8(bytes, result.encoding, &result.droppedBytes);
    }
    return result;
}

} // namespace

TextFileContents ReadTextFile(const QString& fileName, std::string_view systemDefault) {
    std::string bytes = ReadAllBytes(fileName);
    std::string encoding = DetectTextEncoding(bytes, systemDefault);
    return Decode(std::move(bytes), std::move(encoding));
}

TextFileContents ReadTextFileAs(const QString& fileName, std::string_view encoding) {
    return Decode(ReadAllBytes(fileName), std::string(encoding));
}

std::string EncodeText(std::string_view text, std::string_view encoding, bool* lostCharacters) {
    std::string bytes = ConvertEncodingFromUTF8(text, encoding, lostCharacters);
    // UTF-16 is left out because the breaks are matched byte by byte: 0D 00 0A 00 would be torn
    // into two breaks, with a third added after the final 00.
    if (!IsUtf16(encoding))
        NormalizeLineBreaks(bytes); // adds the break after a lone byte-order mark
    return bytes;
}

// On failure the previous file stays as it was, since the new bytes replace it only at commit.
void WriteTextFile(const QString& fileName, std::string_view bytes) {
    QString reason;
    if (!WriteFileAtomically(fileName, bytes, &reason))
        throw FileError(QStringLiteral("无法写入文件"), fileName, reason);
}
