#include "platform/files/TextFile.h"

#include "platform/files/AtomicFile.h"
#include "platform/files/FileError.h"
#include "platform/files/RegularFile.h"
#include "platform/files/encodings/Encodings.h"
#include "platform/files/encodings/UTF8.h"

#include <QDir>
#include <QFile>
#include <QLocale>

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

// Files that are UTF-8 already are read in blocks of whole lines of about this size: large
// enough that a read costs little, small enough to stay in the cache while it is checked and
// handed on.
constexpr qint64 BlockBytes = 1 << 20;

constexpr std::string_view BOM = "\xEF\xBB\xBF";

bool IsUTF16(std::string_view encoding) {
    const EncodingKind kind = KindOfEncoding(encoding);
    return kind == EncodingKind::UTF16LE || kind == EncodingKind::UTF16BE;
}

[[noreturn]] void ThrowTooLarge(const QString& fileName, qint64 bytes) {
    throw FileOpenError(QStringLiteral("文件%1太大（%2），无法打开。")
                            .arg(QDir::toNativeSeparators(fileName),
                                 QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat)));
}

// The file being read. QFile opened from a descriptor forgets its name, which every error about
// the file must still give.
class SourceFile : public QFile {
public:
    explicit SourceFile(const QString& name) : m_name(name) {}
    QString fileName() const override { return m_name; }

private:
    QString m_name;
};

// Refused before a byte is read: opening a FIFO or a device could block or never end, and a
// file larger than the editor holds would only fill the memory first.
void OpenForReading(SourceFile& file) {
    RegularFile opened(QFile::encodeName(file.fileName()));
    switch (opened.result()) {
    case RegularFile::Result::Opened:
        break;
    case RegularFile::Result::Folder:
        throw FileOpenError(QStringLiteral("无法打开文件"), file.fileName(),
                            QStringLiteral("这是一个文件夹"));
    case RegularFile::Result::NotRegular:
        throw FileOpenError(QStringLiteral("%1不是普通文件，无法打开。")
                                .arg(QDir::toNativeSeparators(file.fileName())));
    case RegularFile::Result::Missing:
    case RegularFile::Result::Failed:
        throw FileOpenError(QStringLiteral("无法打开文件"), file.fileName(),
                            SystemReason(opened.error()));
    }
    if (opened.info().st_size > MaxTextBytes)
        ThrowTooLarge(file.fileName(), opened.info().st_size);
    if (!file.open(opened.takeDescriptor(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        throw FileOpenError(QStringLiteral("无法打开文件"), file.fileName(), file.errorString());
}

// Normalising and decoding may make the text longer than the file.
void CheckTextSize(const QFile& file, std::size_t textBytes) {
    if (textBytes > static_cast<std::size_t>(MaxTextBytes))
        ThrowTooLarge(file.fileName(), file.size());
}

// Tells the sink how far a read has come: the bytes read so far over those that all passes
// over the file read.
class ReadProgress {
public:
    ReadProgress(TextSink& sink, qint64 total) : m_sink(sink), m_total(total) {}
    void add(qint64 bytes) {
        m_done += bytes;
        m_sink.progress(m_done, std::max(m_done, m_total));
    }

private:
    TextSink& m_sink;
    qint64 m_total;
    qint64 m_done = 0;
};

// Appends what the next read gives, at most n bytes; false at the end of the file.
bool ReadMore(QFile& file, std::string& bytes, qint64 n, ReadProgress& progress) {
    const std::size_t old = bytes.size();
    bytes.resize(old + static_cast<std::size_t>(n));
    const qint64 got = file.read(bytes.data() + old, n);
    if (got < 0)
        throw FileOpenError(QStringLiteral("无法读取文件"), file.fileName(), file.errorString());
    bytes.resize(old + static_cast<std::size_t>(got));
    progress.add(got);
    return got > 0;
}

std::string ReadAllBytes(QFile& file, ReadProgress& progress) {
    constexpr qint64 AtLeast = 65536;
    constexpr qint64 AtMost = 16 << 20; // so that the progress moves on a large file
    std::string bytes;
    // Room for the last read too, which finds the end, so that the text is never moved.
    bytes.reserve(static_cast<std::size_t>(std::max<qint64>(file.size(), 0) + AtLeast));
    // The file may grow while it is read, or not know its size ahead.
    while (ReadMore(file, bytes, std::clamp(file.size() - file.pos(), AtLeast, AtMost), progress)) {
    }
    return bytes;
}

// A file a block of whole lines at a time. Each block but the last ends with an LF: that byte
// is never part of a character in UTF-8 (nor in the double-byte code pages), and it ends every
// line break but a lone CR, so no character and no CR LF is ever cut in two.
class LineBlocks {
public:
    LineBlocks(QFile& file, ReadProgress& progress) : m_file(file), m_progress(progress) {
        m_file.seek(0);
    }

    bool next(std::string& block) {
        block.swap(m_rest);
        m_rest.clear();
        while (!m_atEnd) {
            // Only the bytes just read can hold the block's last LF: searching all of a long
            // line again after every read would take time growing with its square.
            const std::size_t searched = block.size();
            m_atEnd = !ReadMore(m_file, block, BlockBytes, m_progress);
            std::size_t lf = std::string_view(block).substr(searched).rfind('\n');
            if (lf != std::string::npos) {
                lf += searched;
                m_rest.assign(block, lf + 1);
                block.resize(lf + 1);
                return true;
            }
        }
        return !block.empty();
    }

private:
    QFile& m_file;
    ReadProgress& m_progress;
    std::string m_rest; // read already, after the last LF of the block handed out
    bool m_atEnd = false;
};

// How many bytes NormalizeLineBreaks adds: one for each lone CR and each lone LF, and a break
// at the end. Every byte is compared, without a branch, so that this runs near memory speed.
std::size_t AddedByNormalizing(std::string_view text) {
    if (text.empty())
        return 0;
    const char* p = text.data();
    const std::size_t n = text.size();
    // A pair differs exactly where a CR is not followed by an LF or an LF not preceded by a CR.
    // Counted in one-byte lanes, a fixed number of pairs at a time, the loop is vectorised.
    std::size_t added = p[0] == '\n';
    constexpr std::size_t Chunk = 128;
    std::size_t i = 0;
    for (; i + Chunk < n; i += Chunk) {
        unsigned char chunk = 0;
        for (std::size_t k = 0; k < Chunk; ++k)
            chunk += (p[i + k] == '\r') != (p[i + k + 1] == '\n');
        added += chunk;
    }
    for (; i + 1 < n; ++i)
        added += (p[i] == '\r') != (p[i + 1] == '\n');
    if (p[n - 1] == '\r')
        ++added;
    else if (p[n - 1] != '\n')
        added += 2;
    return added;
}

// Text in the encodings that hold UTF-8 already: the size is worked out first unless it is
// known, then the file is read again and handed on block by block, each made CR LF on its own.
TextFileInfo ReadUTF8Blocks(QFile& file, std::string encoding,
                            std::optional<std::size_t> normalizedSize, TextSink& sink,
                            ReadProgress& progress) {
    std::string block;
    if (!normalizedSize) {
        normalizedSize = 0;
        LineBlocks blocks(file, progress);
        while (blocks.next(block))
            *normalizedSize += block.size() + AddedByNormalizing(block);
    }
    // "utf8bom" drops the first three bytes, whatever they are; anything but the mark is a loss.
    std::size_t skip = KindOfEncoding(encoding) == EncodingKind::UTF8BOM ? BOM.size() : 0;
    const bool dropsMark = skip > 0;
    const std::size_t size = *normalizedSize - std::min(skip, *normalizedSize);
    CheckTextSize(file, size);
    sink.reserve(size);
    std::string mark;
    LineBreakCount breaks;
    bool holdsNul = false;
    bool rewritten = false;
    LineBlocks blocks(file, progress);
    while (blocks.next(block)) {
        breaks.add(block);
        holdsNul = holdsNul || block.find('\0') != std::string::npos;
        rewritten = NormalizeLineBreaks(block) || rewritten;
        std::string_view piece = block;
        const std::size_t skipped = std::min(skip, piece.size());
        mark.append(piece.substr(0, skipped));
        piece.remove_prefix(skipped);
        skip -= skipped;
        if (!piece.empty())
            sink.append(piece);
    }
    TextFileInfo info{std::move(encoding), dropsMark && mark != BOM, false, breaks};
    info.rewrittenBreaks = holdsNul && rewritten;
    return info;
}

bool IsUTF8Family(std::string_view encoding) {
    const EncodingKind kind = KindOfEncoding(encoding);
    return kind == EncodingKind::UTF8 || kind == EncodingKind::UTF8BOM;
}

TextFileInfo ReadWith(QFile& file, std::string encoding, std::optional<std::size_t> normalizedSize,
                      TextSink& sink, ReadProgress& progress) {
    const EncodingKind kind = KindOfEncoding(encoding);
    if (kind == EncodingKind::UTF8 || kind == EncodingKind::UTF8BOM)
        return ReadUTF8Blocks(file, std::move(encoding), normalizedSize, sink, progress);
    file.seek(0);
    std::string text = ReadAllBytes(file, progress);
    TextFileInfo info;
    info.encoding = std::move(encoding);
    // UTF-16 is decoded before its breaks are touched: a CR or LF byte there may be half of a
    // character.
    if (IsUTF16(info.encoding)) {
        text = DecodeToUTF8(text, info.encoding, &info.droppedBytes);
        info.byteOrderMark = text.starts_with(BOM);
        if (info.byteOrderMark)
            text.erase(0, BOM.size());
        info.breaks.add(text);
        NormalizeLineBreaks(text);
    } else {
        info.breaks.add(text);
        const bool holdsNul = text.find('\0') != std::string::npos;
        info.rewrittenBreaks = NormalizeLineBreaks(text) && holdsNul;
        text = DecodeToUTF8(text, info.encoding, &info.droppedBytes);
    }
    CheckTextSize(file, text.size());
    sink.reserve(text.size());
    sink.append(text);
    return info;
}

class StringSink : public TextSink {
public:
    explicit StringSink(std::string& text) : m_text(text) {}
    void reserve(std::size_t bytes) override { m_text.reserve(bytes); }
    void append(std::string_view utf8) override { m_text.append(utf8); }

private:
    std::string& m_text;
};

// The whole text of a read into one string.
template <class Read> TextFileContents ReadWhole(Read read) {
    TextFileContents contents;
    StringSink sink(contents.text);
    TextFileInfo info = read(sink);
    contents.encoding = std::move(info.encoding);
    contents.droppedBytes = info.droppedBytes;
    contents.byteOrderMark = info.byteOrderMark;
    contents.breaks = info.breaks;
    contents.rewrittenBreaks = info.rewrittenBreaks;
    return contents;
}

} // namespace

bool NormalizeLineBreaks(std::string& text) {
    const std::size_t added = AddedByNormalizing(text);
    if (added == 0)
        return false;
    const bool endsWithBreak = text.back() == '\n' || text.back() == '\r';
    if (!endsWithBreak && added == 2) {
        text.append("\r\n");
        return true;
    }
    // The runs between breaks are copied whole, found with memchr: a file of LF lines is
    // most of what a student opens from elsewhere, and a byte at a time took twice as long.
    std::string out(text.size() + added, '\0');
    char* into = out.data();
    const char* from = text.data();
    const char* const end = from + text.size();
    while (from < end) {
        const char* lf = static_cast<const char*>(std::memchr(from, '\n', std::size_t(end - from)));
        const char* upTo = lf ? lf : end;
        const char* cr =
            static_cast<const char*>(std::memchr(from, '\r', std::size_t(upTo - from)));
        const char* brk = cr ? cr : upTo;
        std::memcpy(into, from, std::size_t(brk - from));
        into += brk - from;
        from = brk;
        if (from == end)
            break;
        *into++ = '\r';
        *into++ = '\n';
        from += *from == '\r' && from + 1 < end && from[1] == '\n' ? 2 : 1;
    }
    if (!endsWithBreak) {
        *into++ = '\r';
        *into++ = '\n';
    }
    text = std::move(out);
    return true;
}

TextFileInfo ReadTextFile(const QString& fileName, std::string_view systemDefault, TextSink& sink) {
    SourceFile file(fileName);
    OpenForReading(file);
    // A file that is UTF-8 is read twice: once to check it and count its size, then into the sink.
    ReadProgress progress(sink, 2 * file.size());
    // Only the first bytes can mark an encoding; whether the text is UTF-8 takes all of it, so
    // a file that is UTF-8 is checked block by block, its size after normalising counted on the
    // way. A block that is not UTF-8 ends the check: the first block and that one decide as
    // the whole file would. UTF-16 without a mark shows a NUL byte early, and the first block
    // may end before that.
    const bool nulEarly = file.peek(UnmarkedUTF16NulWithin).contains('\0');
    LineBlocks blocks(file, progress);
    std::string first;
    if (!blocks.next(first))
        return ReadWith(file, DetectTextEncoding({}, systemDefault), 0, sink, progress);
    if (nulEarly || first.find('\0') != std::string::npos) {
        // NUL bytes may make it UTF-16 without a mark, which only the whole text can tell.
        std::string block;
        while (blocks.next(block))
            first += block;
        return ReadWith(file, DetectTextEncoding(first, systemDefault), std::nullopt, sink,
                        progress);
    }
    std::optional<std::size_t> normalizedSize;
    if (encodings::IsLooselyWellFormedUTF8(first)) {
        std::size_t size = first.size() + AddedByNormalizing(first);
        bool wellFormed = true;
        std::string block;
        while (wellFormed && blocks.next(block)) {
            wellFormed = encodings::IsLooselyWellFormedUTF8(block);
            if (wellFormed)
                size += block.size() + AddedByNormalizing(block);
            else
                first += block;
        }
        if (wellFormed)
            normalizedSize = size;
    }
    return ReadWith(file, DetectTextEncoding(first, systemDefault), normalizedSize, sink, progress);
}

TextFileInfo ReadTextFileAs(const QString& fileName, std::string_view encoding, TextSink& sink) {
    SourceFile file(fileName);
    OpenForReading(file);
    ReadProgress progress(sink, IsUTF8Family(encoding) ? 2 * file.size() : file.size());
    return ReadWith(file, std::string(encoding), std::nullopt, sink, progress);
}

TextFileContents ReadTextFile(const QString& fileName, std::string_view systemDefault) {
    return ReadWhole([&](TextSink& sink) { return ReadTextFile(fileName, systemDefault, sink); });
}

TextFileContents ReadTextFileAs(const QString& fileName, std::string_view encoding) {
    return ReadWhole([&](TextSink& sink) { return ReadTextFileAs(fileName, encoding, sink); });
}

EncodedText::EncodedText(std::string_view text, std::string_view encoding, bool byteOrderMark,
                         LineEnd lineEnd) {
    bool needsLastBreak = !text.empty() && text.back() != '\n' && text.back() != '\r';
    if (lineEnd == LineEnd::CRLF && IsUTF8Encoding(encoding) &&
        AddedByNormalizing(text) == (needsLastBreak ? 2 : 0)) {
        m_body = text;
        m_lastBreak = needsLastBreak ? "\r\n" : "";
        return;
    }
    // Other breaks are set before the text is encoded: in UTF-16 a CR or LF byte may be half of
    // a character.
    std::string withBreaks;
    if (lineEnd != LineEnd::CRLF) {
        withBreaks.assign(text);
        SetLineBreaks(withBreaks, lineEnd);
        text = withBreaks;
        needsLastBreak = false;
    }
    const bool utf16 = IsUTF16(encoding);
    const bool emptyText = text.empty();
    m_converted = ConvertEncodingFromUTF8(text, encoding, &m_lostCharacters);
    // The copy goes before the bytes grow any further.
    withBreaks = std::string();
    if (utf16 && byteOrderMark)
        m_converted.insert(0, ConvertEncodingFromUTF8(BOM, encoding));
    // The last line's break is added to the bytes, so that a large text is not copied for it.
    if (needsLastBreak)
        m_converted += utf16 ? ConvertEncodingFromUTF8("\r\n", encoding) : std::string("\r\n");
    // A byte-order mark that stands alone gets a break after it.
    if (!utf16 && lineEnd == LineEnd::CRLF)
        NormalizeLineBreaks(m_converted);
    else if (!utf16 && emptyText && !m_converted.empty())
        m_converted += LineBreakBytes(lineEnd);
    m_body = m_converted;
}

void WriteTextFile(const QString& fileName, const EncodedText& text,
                   const WriteProgress& progress) {
    QString reason;
    if (!WriteFileAtomically(fileName, text.pieces(), &reason, progress))
        throw FileError(QStringLiteral("无法写入文件"), fileName, reason);
}
