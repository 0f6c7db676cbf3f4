#include "platform/files/TextFile.h"

#include "platform/files/AtomicFile.h"
#include "platform/files/FileError.h"
#include "platform/files/RegularFile.h"
#include "platform/files/encodings/Encodings.h"
#include "platform/files/encodings/UTF8.h"

#include <QDir>
#include <QFile>
#include <QLocale>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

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

// Tells the sink how far a read has come: the bytes read so far over the file's size, or over
// those read so far once a text that starts over reads the file again.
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

// Appends the rest of the file to the bytes read so far.
void ReadToEnd(QFile& file, std::string& bytes, ReadProgress& progress) {
    constexpr qint64 AtLeast = 65536;
    constexpr qint64 AtMost = 16 << 20; // so that the progress moves on a large file
    // Room for the last read too, which finds the end, so that the text is never moved.
    const qint64 left = std::max<qint64>(file.size() - file.pos(), 0);
    bytes.reserve(bytes.size() + static_cast<std::size_t>(left + AtLeast));
    // The file may grow while it is read, or not know its size ahead.
    while (ReadMore(file, bytes, std::clamp(file.size() - file.pos(), AtLeast, AtMost), progress)) {
    }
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

    // The bytes after the block handed out last, once they are all the file has left.
    std::optional<std::string_view> lastBytes() const {
        if (!m_atEnd && m_file.pos() < m_file.size())
            return std::nullopt;
        return m_rest;
    }

    // Appends all that the blocks have not handed out yet.
    void appendRest(std::string& bytes) {
        bytes += m_rest;
        m_rest.clear();
        if (!m_atEnd)
            ReadToEnd(m_file, bytes, m_progress);
        m_atEnd = true;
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

// Writes the text with every break made CR LF, and one added at the end unless it ends with a
// break, to into, which holds the text's size and added bytes more; holdsCR tells whether the
// text has a CR at all.
void CopyNormalized(std::string_view text, char* into, bool holdsCR) {
    // The runs between breaks are copied whole, found with memchr: a file of LF lines is
    // most of what a student opens from elsewhere, and a byte at a time took twice as long.
    const char* from = text.data();
    const char* const end = from + text.size();
    if (!holdsCR) {
        // Without a CR, each LF only gets one before it, and a line needs no second search.
#if defined(__SSE2__)
        // Sixteen bytes at a time: a call of memchr and one of memcpy for each line cost more
        // than the line itself. Each store writes sixteen bytes and keeps those up to the LF;
        // the output has room for them, as it is never shorter than what is left to copy.
        const __m128i lfs = _mm_set1_epi8('\n');
        while (end - from >= 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(into), bytes);
            const auto found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lfs)));
            if (found == 0) {
                from += 16;
                into += 16;
                continue;
            }
            const int at = __builtin_ctz(found);
            into += at;
            *into++ = '\r';
            *into++ = '\n';
            from += at + 1;
        }
#endif
        for (const char* lf;
             (lf = static_cast<const char*>(std::memchr(from, '\n', std::size_t(end - from))));
             from = lf + 1) {
            std::memcpy(into, from, std::size_t(lf - from));
            into += lf - from;
            *into++ = '\r';
            *into++ = '\n';
        }
        std::memcpy(into, from, std::size_t(end - from));
        into += end - from;
    } else {
        while (from < end) {
            const char* lf =
                static_cast<const char*>(std::memchr(from, '\n', std::size_t(end - from)));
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
    }
    if (!text.empty() && text.back() != '\n' && text.back() != '\r') {
        *into++ = '\r';
        *into++ = '\n';
    }
}

bool IsUTF8Family(std::string_view encoding) {
    const EncodingKind kind = KindOfEncoding(encoding);
    return kind == EncodingKind::UTF8 || kind == EncodingKind::UTF8BOM;
}

// Hands a file in an encoding that holds UTF-8 already to the sink a block at a time, as the
// blocks are read, each made CR LF on its own.
class UTF8Handover {
public:
    UTF8Handover(const QFile& file, std::string_view encoding, TextSink& sink)
        : m_file(file), m_sink(sink),
          // "utf8bom" drops the first three bytes, whatever they are; anything but the mark
          // is a loss.
          m_skip(KindOfEncoding(encoding) == EncodingKind::UTF8BOM ? BOM.size() : 0),
          m_dropsMark(m_skip > 0) {}

    // Tells the sink the size of the text before the first block goes, given the bytes after
    // it when they have all been read. Reading the file a second time to count its breaks
    // would cost about as much as the read itself: for a larger file the size is the file's
    // with as many breaks to add, for its size, as the first block has. That is exact for a
    // file whose breaks are all CR LF; the editor makes room for more on its own when a file
    // has more lone breaks further on.
    void begin(std::string_view first, std::optional<std::string_view> rest) {
        const std::size_t added = AddedByNormalizing(first);
        std::size_t size = first.size() + added;
        if (rest) {
            size += rest->size() + AddedByNormalizing(*rest);
        } else if (!first.empty()) {
            const auto fileBytes = static_cast<std::size_t>(std::max<qint64>(m_file.size(), 0));
            if (fileBytes > first.size())
                size = fileBytes + (added * fileBytes + first.size() - 1) / first.size();
        }
        size -= std::min(m_skip, size);
        CheckTextSize(m_file, size);
        m_sink.reserve(size);
    }

    void add(std::string_view block) {
        // The block's own count of breaks tells what making them CR LF adds: a byte for each
        // lone one, and a break at the end of a last line without one. Counting them again
        // would take one more pass over the block.
        LineBreakCount breaks;
        breaks.add(block);
        m_breaks.crlf += breaks.crlf;
        m_breaks.lf += breaks.lf;
        m_breaks.cr += breaks.cr;
        const bool unended = !block.empty() && block.back() != '\n' && block.back() != '\r';
        const std::size_t added = breaks.lf + breaks.cr + (unended ? 2 : 0);
        m_holdsNul = m_holdsNul || block.find('\0') != std::string_view::npos;
        std::string_view piece = block;
        if (added > 0) {
            m_rewritten = true;
            if (m_normalized.size() < block.size() + added)
                m_normalized.resize(block.size() + added);
            CopyNormalized(block, m_normalized.data(), breaks.crlf + breaks.cr > 0);
            piece = {m_normalized.data(), block.size() + added};
        }
        const std::size_t skipped = std::min(m_skip, piece.size());
        m_mark.append(piece.substr(0, skipped));
        piece.remove_prefix(skipped);
        m_skip -= skipped;
        m_handed += piece.size();
        CheckTextSize(m_file, m_handed);
        if (!piece.empty())
            m_sink.append(piece);
    }

    TextFileInfo finish(std::string encoding) const {
        TextFileInfo info{std::move(encoding), m_dropsMark && m_mark != BOM, false, m_breaks};
        info.rewrittenBreaks = m_holdsNul && m_rewritten;
        return info;
    }

private:
    const QFile& m_file;
    TextSink& m_sink;
    std::size_t m_skip;
    bool m_dropsMark;
    std::string m_mark;
    std::vector<char> m_normalized; // the block made CR LF, kept for the next one
    std::size_t m_handed = 0;
    LineBreakCount m_breaks;
    bool m_holdsNul = false;
    bool m_rewritten = false;
};

// The rest of the file in an encoding that holds UTF-8 already, after its first block.
TextFileInfo HandOverUTF8(const QFile& file, LineBlocks& blocks, std::string_view first,
                          std::string encoding, TextSink& sink) {
    UTF8Handover handover(file, encoding, sink);
    handover.begin(first, blocks.lastBytes());
    handover.add(first);
    std::string block;
    while (blocks.next(block))
        handover.add(block);
    return handover.finish(std::move(encoding));
}

// The whole file's bytes in any other encoding, decoded at once.
TextFileInfo DecodeWhole(const QFile& file, std::string text, std::string encoding,
                         TextSink& sink) {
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

// The file from its start in the given encoding.
TextFileInfo ReadWith(QFile& file, std::string encoding, TextSink& sink, ReadProgress& progress) {
    LineBlocks blocks(file, progress);
    std::string first;
    if (IsUTF8Family(encoding)) {
        blocks.next(first);
        return HandOverUTF8(file, blocks, first, std::move(encoding), sink);
    }
    blocks.appendRest(first);
    return DecodeWhole(file, std::move(first), std::move(encoding), sink);
}

class StringSink : public TextSink {
public:
    explicit StringSink(std::string& text) : m_text(text) {}
    void reserve(std::size_t bytes) override { m_text.reserve(bytes); }
    void append(std::string_view utf8) override { m_text.append(utf8); }
    void restart() override { m_text.clear(); }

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
    std::string out(text.size() + added, '\0');
    CopyNormalized(text, out.data(), text.find('\r') != std::string::npos);
    text = std::move(out);
    return true;
}

TextFileInfo ReadTextFile(const QString& fileName, std::string_view systemDefault, TextSink& sink) {
    SourceFile file(fileName);
    OpenForReading(file);
    ReadProgress progress(sink, file.size());
    // Only the first bytes can mark an encoding; whether the text is UTF-8 takes all of it. A
    // file whose first block is UTF-8 goes to the sink as it is read, each block checked on the
    // way. A block that is not UTF-8 ends the check: the first block and that one decide as the
    // whole file would, and when they decide otherwise the text starts over, read again from
    // the start in the encoding they name. UTF-16 without a mark shows a NUL byte early, and
    // the first block may end before that.
    const bool nulEarly = file.peek(UnmarkedUTF16NulWithin).contains('\0');
    LineBlocks blocks(file, progress);
    std::string first;
    blocks.next(first);
    const bool wellFormed = encodings::IsLooselyWellFormedUTF8(first);
    if (nulEarly || first.find('\0') != std::string::npos) {
        // NUL bytes may make it UTF-16 without a mark, which only the whole text can tell.
        blocks.appendRest(first);
    }
    std::string encoding = DetectTextEncoding(first, systemDefault);
    if (!IsUTF8Family(encoding)) {
        blocks.appendRest(first);
        return DecodeWhole(file, std::move(first), std::move(encoding), sink);
    }
    UTF8Handover handover(file, encoding, sink);
    handover.begin(first, blocks.lastBytes());
    handover.add(first);
    bool checking = wellFormed;
    std::string block;
    while (blocks.next(block)) {
        if (checking && !encodings::IsLooselyWellFormedUTF8(block)) {
            checking = false;
            first += block;
            if (std::string other = DetectTextEncoding(first, systemDefault); other != encoding) {
                sink.restart();
                return ReadWith(file, std::move(other), sink, progress);
            }
        }
        handover.add(block);
    }
    return handover.finish(std::move(encoding));
}

TextFileInfo ReadTextFileAs(const QString& fileName, std::string_view encoding, TextSink& sink) {
    SourceFile file(fileName);
    OpenForReading(file);
    ReadProgress progress(sink, file.size());
    return ReadWith(file, std::string(encoding), sink, progress);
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
