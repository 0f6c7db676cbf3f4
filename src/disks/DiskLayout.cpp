/*
 * Reads the text of a disk layout into a DiskLayout and answers questions about the result. Each
 * line is cut into words by LayoutLine, and LayoutParser passes them to the reader for their
 * keyword, which checks them and fills the one layout being built. The disk line has to come
 * before sector and file lines, since their checks use its size and kind; rules about the layout
 * as a whole run after the last line. The first fault throws LayoutError and no partial layout
 * gets out. Binaries of sources to assemble stay empty here.
 */
#include "disks/DiskLayout.h"

#include "platform/files/FileError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// A word of a layout line; "=" is a word of its own wherever it stands outside quotes.
struct LayoutWord {
    QString text;
    // Keeps a quoted "=" or "at" a plain name instead of a part of the syntax.
    bool quoted = false;
};

// Ties a line number to the layout for error messages. It keeps a reference to the layout, so it
// must not outlive the parser that owns it.
class LayoutLine {
public:
    LayoutLine(const DiskLayout& layout, int number) : m_layout(layout), m_number(number) {}

    // Never returns, which the readers rely on: they use an optional's value or a word's index
    // right after a check that ends here.
    [[noreturn]] void fail(const QString& reason) const {
        throw LayoutError(m_layout.file, m_number, reason);
    }

    // The line's words, up to the comment that ";" or "#" outside quotes begins.
    QList<LayoutWord> split(QStringView line) const {
        // For example, file A.BIN="my prog.asm" ;x gives file, A.BIN, = and the quoted my
        // prog.asm. A carriage return counts as space, so CRLF files read the same.
        QList<LayoutWord> words;
        LayoutWord word;
        bool inWord = false;
        const auto close = [&] {
            // Without this test, runs of spaces would add empty words and shift the positions the
            // readers count on.
            if (inWord)
                words.append(word);
            word = {};
            inWord = false;
        };
        for (qsizetype i = 0; i < line.size(); ++i) {
            const QChar c = line[i];
            // A quote also ends the word before it, so ab"c d" makes two words. An empty pair of
            // quotes still makes a word, an empty one.
            if (c == u'"') {
                close();
                const qsizetype end = line.indexOf(u'"', i + 1);
                if (end < 0)
                    fail(QStringLiteral("引号没有结束：%1").arg(line.sliced(i)));
                words.append({line.sliced(i + 1, end - i - 1).toString(), true});
                // Leaves i on the closing quote; the loop's own step then moves past it.
                i = end;
            } else if (c == u';' || c == u'#') {
                break;
            } else if (c == u'=') {
                close();
                words.append({QStringLiteral("="), false});
            } else if (c.isSpace()) {
                close();
            } else {
                word.text += c;
                inWord = true;
            }
        }
        // The last word often has no space behind it and would be lost without this.
        close();
        return words;
    }

    int number() const { return m_number; }

private:
    const DiskLayout& m_layout;
    int m_number;
};

bool IsEqualsWord(const LayoutWord& word) {
    return !word.quoted && word.text == u'=';
}

// Rebuilds the line's tail for messages from its words: quotes are put back, while spacing becomes
// single blanks and comments are gone.
QString JoinedWords(const QList<LayoutWord>& words, qsizetype from) {
    QStringList texts;
    for (qsizetype i = from; i < words.size(); ++i)
        texts << (words[i].quoted ? QLatin1Char('"') + words[i].text + QLatin1Char('"')
                                  : words[i].text);
    return texts.join(QLatin1Char(' '));
}

// "10M", "512K", "1474560": a size in bytes.
std::optional<qint64> ParseDiskSize(const QString& text) {
    // "10M" gives 10 × 1048576 = 10485760 bytes, "512K" gives 524288; a number without a letter is
    // taken as bytes.
    qint64 unit = 1;
    QString digits = text;
    if (digits.endsWith(u'M', Qt::CaseInsensitive))
        unit = qint64{1} << 20;
    else if (digits.endsWith(u'K', Qt::CaseInsensitive))
        unit = qint64{1} << 10;
    if (unit != 1)
        digits.chop(1);
    // Checked by hand because toLongLong would also take a sign or surrounding blanks. A lone "M"
    // ends here too, with no digits left.
    if (digits.isEmpty() ||
        !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    bool ok = false;
    const qint64 count = digits.toLongLong(&ok);
    // Bounds the count before the multiplication: at most 2^32 × 2^20 = 2^52, which fits in
    // qint64. The product can still pass the limit, as 5000M does, so readDisk compares again.
    if (!ok || count > MaxHardDiskBytes)
        return std::nullopt;
    return count * unit;
}

// A memory address as NASM writes numbers: 10000h, 0x10000, or decimal.
std::optional<quint32> ParseLoadAddress(const QString& text) {
    QString digits = text;
    int base = 10;
    // The prefix is tried first, so in 0x10h the h stays among the digits and is refused. 10000h
    // gives 65536, while 10000 stays decimal.
    if (digits.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive)) {
        digits = digits.sliced(2);
        base = 16;
    } else if (digits.endsWith(u'h', Qt::CaseInsensitive)) {
        digits.chop(1);
        base = 16;
    }
    const auto isDigit = [base](QChar c) {
        return (c >= u'0' && c <= u'9') ||
               (base == 16 && ((c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')));
    };
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), isDigit))
        return std::nullopt;
    bool ok = false;
    // Fails above 32 bits: FFFFFFFFh still fits, 100000000h does not.
    const quint32 address = digits.toUInt(&ok, base);
    if (!ok)
        return std::nullopt;
    return address;
}

// A FAT short name: up to 8 characters, a dot and up to 3, of the characters such a name may
// hold. Returned in capitals, as the directory keeps it.
std::optional<QString> ParseShortName(const QString& text) {
    static const QString allowed = QStringLiteral("!#$%&'()-@^_`{}~");
    const QString name = text.toUpper();
    // Splits at the first dot. A second one lands in the extension and is refused below, since a
    // dot is not among the allowed characters.
    const qsizetype dot = name.indexOf(u'.');
    const QString base = dot < 0 ? name : name.first(dot);
    const QString extension = dot < 0 ? QString() : name.sliced(dot + 1);
    // loader.bin passes with 6 and 3 characters; .BIN has no base, and A. has a dot with nothing
    // behind it.
    if (base.isEmpty() || base.size() > 8 || extension.size() > 3 ||
        (dot >= 0 && extension.isEmpty()))
        return std::nullopt;
    for (const QChar c : base + extension)
        if (!((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || allowed.contains(c)))
            return std::nullopt;
    return name;
}

// Holds the layout while it grows. One object reads one text, because the layout and m_diskLine
// are not reset between calls.
class LayoutParser {
public:
    // The file name is set before reading starts: errors quote it, and relative names resolve
    // against its folder.
    explicit LayoutParser(const QString& layoutFile) { m_layout.file = layoutFile; }

    DiskLayout parse(QStringView text) {
        int number = 0;
        for (const QStringView line : text.split(u'\n')) {
            ++number;
            const LayoutLine at(m_layout, number);
            const QList<LayoutWord> words = at.split(line);
            // Blank and comment-only lines yield no words but have been counted, so the numbers
            // match an editor's.
            if (!words.isEmpty())
                readLine(at, words);
        }
        // A missing line has no number of its own, so such faults are reported at the end of the
        // text.
        const LayoutLine last(m_layout, std::max(number, 1));
        if (m_diskLine == 0)
            last.fail(QStringLiteral("布局里没有 disk 行"));
        bool booted = false;
        // These rules need the complete list, because a file line may come after the sector line
        // it rules out. Two entries at sector 0 pass here and collide in PlaceSectors.
        for (const LayoutEntry& entry : std::as_const(m_layout.entries)) {
            booted = booted || (!entry.isFile() && entry.sector == 0);
            if (m_layout.hasFileSystem() && !entry.isFile() && entry.sector != 0)
                LayoutLine(m_layout, entry.line)
                    .fail(
                        QStringLiteral("软盘上有文件（file）时，扇区只能写 sector 0（引导扇区）"));
        }
        // bootEntry relies on this check: it dereferences its search result without testing it.
        if (!booted)
            last.fail(QStringLiteral("布局里没有 sector 0：BIOS 从扇区 0 引导"));
        return m_layout;
    }

private:
    void readLine(const LayoutLine& at, const QList<LayoutWord>& words) {
        // A quoted first word becomes an empty keyword, matches nothing and ends in the
        // unknown-line error. Keywords may be written in either case.
        const QString keyword = words[0].quoted ? QString() : words[0].text.toLower();
        if (keyword == u"disk")
            readDisk(at, words);
        else if (keyword == u"sector")
            readSector(at, words);
        else if (keyword == u"file")
            readFile(at, words);
        else if (keyword == u"image")
            readImage(at, words);
        else
            at.fail(QStringLiteral("无法识别的行：%1").arg(JoinedWords(words, 0)));
    }

    // The words after "KEYWORD [NAME] =", checked to be there.
    static void expectEquals(const LayoutLine& at, const QList<LayoutWord>& words,
                             qsizetype index) {
        // index is where "=" must stand: 1 after disk and image, 2 after sector and file, which
        // have a name or number in between.
        if (words.size() <= index || !IsEqualsWord(words[index]))
            at.fail(QStringLiteral("缺少“=”：%1").arg(JoinedWords(words, 0)));
    }

    static void expectEnd(const LayoutLine& at, const QList<LayoutWord>& words, qsizetype index) {
        if (words.size() > index)
            at.fail(QStringLiteral("多余的内容：%1").arg(JoinedWords(words, index)));
    }

    void readDisk(const LayoutLine& at, const QList<LayoutWord>& words) {
        if (m_diskLine != 0)
            at.fail(QStringLiteral("disk 已在第 %1 行写过").arg(m_diskLine));
        expectEquals(at, words, 1);
        if (words.size() < 3)
            at.fail(QStringLiteral("缺少磁盘种类：hard 大小 或 floppy"));
        const QString kind = words[2].text.toLower();
        if (kind == u"floppy") {
            expectEnd(at, words, 3);
            m_layout.kind = DiskKind::Floppy;
            // 2880 sectors of 512 bytes.
            m_layout.bytes = 1474560;
        } else if (kind == u"hard") {
            if (words.size() < 4)
                at.fail(QStringLiteral("硬盘缺少大小，例如 hard 10M"));
            const std::optional<qint64> bytes = ParseDiskSize(words[3].text);
            if (!bytes)
                at.fail(QStringLiteral("磁盘大小不是数字（可带 K、M）：%1").arg(words[3].text));
            // Every disk is a whole number of sectors, so sectors() divides without a remainder:
            // 10M gives 20480, while 1000 bytes would leave 488 over.
            if (*bytes == 0 || *bytes % SectorBytes != 0)
                at.fail(QStringLiteral("磁盘大小不是 512 字节的整数倍：%1").arg(words[3].text));
            if (*bytes > MaxHardDiskBytes)
                at.fail(QStringLiteral("磁盘大小超过 %1M：%2")
                            .arg(MaxHardDiskBytes >> 20)
                            .arg(words[3].text));
            expectEnd(at, words, 4);
            m_layout.kind = DiskKind::Hard;
            m_layout.bytes = *bytes;
        } else {
            at.fail(QStringLiteral("磁盘种类不是 hard 或 floppy：%1").arg(words[2].text));
        }
        // Set last, so a nonzero value also means that the kind and the size are valid.
        m_diskLine = at.number();
    }

    LayoutEntry entryFrom(const LayoutLine& at, const QList<LayoutWord>& words,
                          qsizetype nameIndex) const {
        // Without a disk line the layout has 0 sectors and the default kind Floppy, so the
        // callers' later checks would judge by values nobody wrote.
        if (m_diskLine == 0)
            at.fail(QStringLiteral("disk 行要写在扇区和文件之前"));
        if (words.size() <= nameIndex)
            at.fail(QStringLiteral("缺少源文件名"));
        LayoutEntry entry;
        entry.line = at.number();
        entry.written = words[nameIndex].text;
        entry.source = absolute(entry.written);
        // A .bin goes to the disk as it is. For a source, binary stays empty until it has been
        // assembled.
        if (!entry.needsAssembly())
            entry.binary = entry.source;
        return entry;
    }

    // Word positions in "sector 100 = user.asm at 10000h": 1 the number, 2 the "=", 3 the name, 4
    // "at", 5 the address; a word at 6 is one too many.
    void readSector(const LayoutLine& at, const QList<LayoutWord>& words) {
        if (words.size() < 2 || IsEqualsWord(words[1]))
            at.fail(QStringLiteral("缺少扇区号：%1").arg(JoinedWords(words, 0)));
        const QString& number = words[1].text;
        const bool digits =
            !number.isEmpty() && std::all_of(number.begin(), number.end(),
                                             [](QChar c) { return c >= u'0' && c <= u'9'; });
        bool ok = false;
        // ok stays false when a character is not a digit and when the number overflows, so one
        // test covers both.
        const qint64 sector = digits ? number.toLongLong(&ok) : -1;
        if (!ok)
            at.fail(QStringLiteral("扇区号不是数字：%1").arg(number));
        expectEquals(at, words, 2);
        LayoutEntry entry = entryFrom(at, words, 3);
        // Comes after entryFrom, which makes sure the disk size is known. Only the first sector is
        // checked here; PlaceSectors checks the end once the binary's size is known.
        if (sector >= m_layout.sectors())
            at.fail(QStringLiteral("扇区 %1 超出磁盘（共 %2 个扇区，最后一个是 %3）")
                        .arg(sector)
                        .arg(m_layout.sectors())
                        .arg(m_layout.sectors() - 1));
        entry.sector = sector;
        if (words.size() > 4) {
            if (words[4].quoted || words[4].text.toLower() != u"at")
                at.fail(QStringLiteral("多余的内容：%1").arg(JoinedWords(words, 4)));
            if (words.size() < 6)
                at.fail(QStringLiteral("at 后缺少地址"));
            entry.loadAddress = ParseLoadAddress(words[5].text);
            if (!entry.loadAddress)
                at.fail(QStringLiteral("地址不是数字：%1").arg(words[5].text));
            expectEnd(at, words, 6);
        }
        m_layout.entries.append(entry);
    }

    void readFile(const LayoutLine& at, const QList<LayoutWord>& words) {
        if (words.size() < 2 || IsEqualsWord(words[1]))
            at.fail(QStringLiteral("缺少文件名：%1").arg(JoinedWords(words, 0)));
        const std::optional<QString> name = ParseShortName(words[1].text);
        if (!name)
            at.fail(QStringLiteral("文件名不是 8.3 格式：%1").arg(words[1].text));
        expectEquals(at, words, 2);
        LayoutEntry entry = entryFrom(at, words, 3);
        // Also has to follow entryFrom: the kind is Floppy by default and would let a file line
        // pass before any disk line.
        if (m_layout.kind != DiskKind::Floppy)
            at.fail(QStringLiteral("只有软盘才能有文件（file），硬盘请用 sector"));
        expectEnd(at, words, 4);
        // Both names are in capitals, so a.bin and A.BIN count as the same file. Sector entries
        // have an empty name and cannot match.
        for (const LayoutEntry& other : std::as_const(m_layout.entries))
            if (other.fileName == *name)
                at.fail(QStringLiteral("文件 %1 已在第 %2 行写过").arg(*name).arg(other.line));
        entry.fileName = *name;
        m_layout.entries.append(entry);
    }

    // Needs nothing from the disk line and may stand before it.
    void readImage(const LayoutLine& at, const QList<LayoutWord>& words) {
        if (m_layout.imageLine != 0)
            at.fail(QStringLiteral("image 已在第 %1 行写过").arg(m_layout.imageLine));
        expectEquals(at, words, 1);
        if (words.size() < 3)
            at.fail(QStringLiteral("缺少映像文件名"));
        expectEnd(at, words, 3);
        m_layout.image = absolute(words[2].text);
        m_layout.imageLine = at.number();
    }

    QString absolute(const QString& name) const {
        // A name that is already absolute keeps its folder. cleanPath removes "." and ".." parts,
        // so different spellings of one path compare equal in sourcesToAssemble.
        return QDir::cleanPath(QFileInfo(m_layout.file).dir().absoluteFilePath(name));
    }

    DiskLayout m_layout;
    // 0 until a disk line has been accepted.
    int m_diskLine = 0;
};

} // namespace

bool LayoutEntry::needsAssembly() const {
    // Looks only at what follows the last dot, in either case; a name without an extension counts
    // as a source.
    return QFileInfo(source).suffix().compare(QLatin1String("bin"), Qt::CaseInsensitive) != 0;
}

bool DiskLayout::hasFileSystem() const {
    return std::any_of(entries.begin(), entries.end(),
                       [](const LayoutEntry& entry) { return entry.isFile(); });
}

// Valid only for a layout the parser accepted. The reference points into entries and ends when
// that list changes or goes away.
const LayoutEntry& DiskLayout::bootEntry() const {
    return *std::find_if(entries.begin(), entries.end(), [](const LayoutEntry& entry) {
        return !entry.isFile() && entry.sector == 0;
    });
}

QStringList DiskLayout::sourcesToAssemble() const {
    QStringList sources;
    // Two entries may name the same source; it is listed at its first place and its binary serves
    // both.
    for (const LayoutEntry& entry : entries)
        if (entry.needsAssembly() && !sources.contains(entry.source))
            sources << entry.source;
    return sources;
}

LayoutError::LayoutError(const QString& layoutFile, int line, const QString& reason)
    : std::runtime_error(QStringLiteral("%1:%2: %3")
                             .arg(QFileInfo(layoutFile).fileName(), QString::number(line), reason)
                             .toStdString()),
      m_line(line), m_reason(reason) {}

DiskLayout ParseDiskLayout(const QString& layoutFile, QStringView text) {
    return LayoutParser(layoutFile).parse(text);
}

DiskLayout ReadDiskLayout(const QString& layoutFile) {
    QFile file(layoutFile);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("无法读取磁盘布局"), layoutFile, file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw FileError(QStringLiteral("无法读取磁盘布局"), layoutFile, file.errorString());
    // The path is made absolute here, as names in the layout resolve against its folder. The
    // converted text is a temporary that lives until the parse returns, long enough for the view
    // on it.
    return ParseDiskLayout(QFileInfo(layoutFile).absoluteFilePath(), QString::fromUtf8(bytes));
}
