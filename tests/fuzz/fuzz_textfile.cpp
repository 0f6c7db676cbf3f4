// Source files as the editor reads and writes them. The first byte of the input picks an
// encoding (see EncodingNames.h); the rest is a file's bytes. Read from disk, with the encoding
// guessed or given, they must give what reading them whole in memory gives: the breaks made
// CR LF, the text decoded, and the size announced before the text the exact size. Taken as an
// editor's text, they must become the bytes its encoding gives, every line ended by CR LF.

#include "EncodingNames.h"
#include "FuzzCheck.h"

#include "platform/files/TextFile.h"
#include "platform/files/encodings/Encodings.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace {

// UTF-16 is decoded before the breaks are made CR LF: a CR or LF byte there may be half of a
// character.
std::string ReadWhole(std::string_view bytes, std::string_view encoding, bool& dropped) {
    const std::string name = Normalized(encoding);
    std::string text(bytes);
    if (name == "ucs2le" || name == "ucs2be") {
        text = DecodeToUTF8(text, encoding, &dropped);
        // Reading keeps a leading byte-order mark out of the text, so that nothing can be typed
        // before it; saving puts it back.
        if (text.starts_with("\xEF\xBB\xBF"))
            text.erase(0, 3);
        NormalizeLineBreaks(text);
    } else {
        NormalizeLineBreaks(text);
        text = DecodeToUTF8(text, encoding, &dropped);
    }
    return text;
}

class CollectingSink : public TextSink {
public:
    void reserve(std::size_t bytes) override {
        FUZZ_CHECK(!reserved && text.empty());
        reserved = bytes;
    }
    void append(std::string_view utf8) override {
        FUZZ_CHECK(reserved);
        text.append(utf8);
    }
    void restart() override {
        reserved.reset();
        text.clear();
    }

    std::optional<std::size_t> reserved;
    std::string text;
};

void CheckReading(const Encoding& encoding, std::string_view bytes) {
    static const QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("source.asm"));
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(file.write(bytes.data(), static_cast<qint64>(bytes.size())) ==
               static_cast<qint64>(bytes.size()));
    file.close();

    CollectingSink guessed;
    const TextFileInfo guess = ReadTextFile(path, "cp936", guessed);
    const std::string wholeGuess = DetectTextEncoding(bytes, "cp936");
    if (guess.encoding != wholeGuess) {
        // A directive's name runs on to the first NUL, tab, space or "}", past line breaks;
        // reading in blocks of whole lines may cut it after one. Neither names an encoding, so
        // both read the text as it is.
        FUZZ_CHECK(wholeGuess.starts_with(guess.encoding) && guess.encoding.ends_with('\n'));
        FUZZ_CHECK(!Lookup(wholeGuess) && !Lookup(guess.encoding));
    }
    bool dropped = true;
    FUZZ_CHECK(guessed.text == ReadWhole(bytes, wholeGuess, dropped));
    FUZZ_CHECK(guess.droppedBytes == dropped && guessed.reserved == guessed.text.size());

    CollectingSink given;
    const TextFileInfo as = ReadTextFileAs(path, encoding.name, given);
    FUZZ_CHECK(as.encoding == encoding.name);
    FUZZ_CHECK(given.text == ReadWhole(bytes, encoding.name, dropped));
    FUZZ_CHECK(as.droppedBytes == dropped && given.reserved == given.text.size());
}

// UTF-16 converts the breaks like any other character; the other encodings are made CR LF after
// converting, which also puts a break after a lone byte-order mark.
void CheckWriting(const Encoding& encoding, std::string_view text) {
    const EncodedText encoded(text, encoding.name);
    std::string bytes;
    for (const std::string_view piece : encoded.pieces())
        bytes.append(piece);
    std::string whole(text);
    if (!whole.empty() && whole.back() != '\r' && whole.back() != '\n')
        whole += "\r\n";
    bool lost = true;
    std::string expected = ConvertEncodingFromUTF8(whole, encoding.name, &lost);
    if (encoding.kind != Kind::UTF16)
        NormalizeLineBreaks(expected);
    FUZZ_CHECK(bytes == expected && encoded.lostCharacters() == lost);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const Encoding& chosen = Encodings[data[0] % std::size(Encodings)];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    CheckReading(chosen, bytes);
    CheckWriting(chosen, bytes);
    return 0;
}
