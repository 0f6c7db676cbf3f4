#pragma once

#include "platform/files/LineEnds.h"

#include <QString>

#include <array>
#include <cstddef>
#include <functional>
#include <limits>
#include <string>
#include <string_view>

// Source files on disk: read with every line break made CR LF, decoded to UTF-8; and the
// reverse for writing, through WriteFileAtomically (AtomicFile.h).

struct TextFileContents {
    std::string text;             // UTF-8, every line followed by CR LF
    std::string encoding;         // the name the file was read with (guessed when none was given)
    bool droppedBytes = false;    // bytes that are invalid in that encoding were left out
    bool byteOrderMark = false;   // "ucs2le"/"ucs2be" only: the file began with a mark, not in text
    LineBreakCount breaks;        // how the file's lines ended
    bool rewrittenBreaks = false; // see TextFileInfo
};

// Makes every CR LF, lone CR and lone LF a CR LF (LF followed by CR is two breaks), and ends
// a text that is not empty with a break; true when that changed the text.
bool NormalizeLineBreaks(std::string& text);

// Where a file's text goes while it is read: told the size of the whole text first, then handed
// it in pieces of whole lines. A large file that is UTF-8 already is thus never held whole
// beside its destination, and it is read once: its size is then foretold from its first block
// (see ReadTextFile), and the text may turn out longer or shorter.
class TextSink {
public:
    virtual ~TextSink() = default;
    virtual void reserve(std::size_t bytes) = 0;
    virtual void append(std::string_view utf8) = 0;
    // The text handed so far is not the file's: it is dropped, and the text comes again from
    // its start, reserve() first.
    virtual void restart() = 0;
    // After each piece read from the file: the bytes read so far, and those the whole read takes
    // (more than the file once the text starts over).
    virtual void progress(qint64 /*done*/, qint64 /*total*/) {}
};

// The largest text an editor holds, in bytes: QScintilla's interface counts positions in int.
// A larger file, or one whose text grows larger by normalising or decoding, is refused: before
// any of it reaches the sink when its size tells, else once the text handed on grows past it.
constexpr qint64 MaxTextBytes = std::numeric_limits<int>::max();

struct TextFileInfo {
    std::string encoding;      // the name the file was read with (guessed when none was given)
    bool droppedBytes = false; // bytes that are invalid in that encoding were left out
    // "ucs2le"/"ucs2be" only: the file began with a byte-order mark, which is kept out of the
    // text (as "utf8bom" does with its own) so that nothing can be typed before it.
    bool byteOrderMark = false;
    LineBreakCount breaks; // how the file's lines ended before they were made CR LF
    // The bytes hold NUL and were read in an encoding other than UTF-16, and reading made their
    // breaks CR LF: the file may be no text in that encoding (UTF-16 read as a code page, say),
    // and writing the text back would change the bytes around the NULs.
    bool rewrittenBreaks = false;
};

// Reads the file and guesses its encoding, taking systemDefault for text that is not UTF-8.
// Throws FileError; the sink may then hold part of the text. A name that is not a regular file
// (a folder, a FIFO, a device) and a file larger than MaxTextBytes are refused unread. Text in
// the encodings that hold UTF-8 already is read once, block by block into the sink, whose size
// is told as the first block's when that is the whole file, else as the file's with as many
// breaks made CR LF for its size as the first block has: exact when the file's breaks are all
// CR LF. A later block that turns out not to be UTF-8 restarts the sink and reads the file
// again in the encoding that block and the first one decide on.
TextFileInfo ReadTextFile(const QString& fileName, std::string_view systemDefault, TextSink& sink);
TextFileContents ReadTextFile(const QString& fileName, std::string_view systemDefault);

// Reads the file in the given encoding. Throws FileError; the sink may then hold part of the text.
TextFileInfo ReadTextFileAs(const QString& fileName, std::string_view encoding, TextSink& sink);
TextFileContents ReadTextFileAs(const QString& fileName, std::string_view encoding);

// An editor's text as the bytes to store in an encoding, every line followed by the given break,
// the last one as well; for "ucs2le" and "ucs2be", byteOrderMark puts the mark first. Text that
// is UTF-8 already with only CR LF breaks, stored with CR LF, is taken as it is, not copied: it
// must then outlive this object.
class EncodedText {
public:
    EncodedText(std::string_view text, std::string_view encoding, bool byteOrderMark = false,
                LineEnd lineEnd = LineEnd::CRLF);
    EncodedText(const EncodedText&) = delete;
    EncodedText& operator=(const EncodedText&) = delete;

    // Characters that the encoding cannot hold were left out.
    bool lostCharacters() const { return m_lostCharacters; }
    // The bytes, in order.
    std::array<std::string_view, 2> pieces() const { return {m_body, m_lastBreak}; }

private:
    std::string m_converted; // the bytes, unless they are the text itself
    std::string_view m_body;
    std::string_view m_lastBreak;
    bool m_lostCharacters = false;
};

// Told after each piece written: the bytes written so far and all that are to be written.
using WriteProgress = std::function<void(qint64 done, qint64 total)>;

// Writes the file as WriteFileAtomically does. Throws FileError, whose reason names the copy
// holding the new content when a write into the file itself failed after truncating it.
void WriteTextFile(const QString& fileName, const EncodedText& text,
                   const WriteProgress& progress = {});
