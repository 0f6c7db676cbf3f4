#include "documents/RecoveryFile.h"

#include "platform/files/TextFile.h"

#include <QFile>
#include <QUrl>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// The first format has neither the text's length nor its checksum; it is still read, as whole.
// The second ends with the text's checksum; the third may go on with edits after it.
const QByteArray FirstMagic = QByteArrayLiteral("VEXLO recovery 1\n");
const QByteArray SecondMagic = QByteArrayLiteral("VEXLO recovery 2\n");
const QByteArray Magic = QByteArrayLiteral("VEXLO recovery 3\n");
const QByteArray EditKey = QByteArrayLiteral("edit");
// "edit" and three numbers of at most 19 digits, spaces and the break.
constexpr qint64 EditLineBytes = 4 + 3 * 20 + 1;

// A text cut short may end inside a UTF-8 character, which the editor must not be given half:
// a lead byte (C0-F7) at the end without all its continuation bytes goes with them. Other bytes,
// valid or not, stay as the text had them.
void DropCutCharacter(std::string& text) {
    std::size_t lead = text.size();
    while (lead > 0 && text.size() - lead < 4 &&
           (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80)
        --lead;
    if (lead == 0)
        return;
    const auto first = static_cast<unsigned char>(text[lead - 1]);
    const std::size_t length = first >= 0xF8   ? 1
                               : first >= 0xF0 ? 4
                               : first >= 0xE0 ? 3
                               : first >= 0xC0 ? 2
                                               : 1;
    if (length > text.size() - (lead - 1))
        text.resize(lead - 1);
}

// The text as the edits of a recovery file make it, one after the other. The gap is left where
// the last edit ended, as an editor's is: edits made while typing in one place move no bytes.
class EditedText {
public:
    explicit EditedText(std::string& text)
        : m_text(text), m_gap(text.size()), m_gapEnd(text.size()) {}
    EditedText(const EditedText&) = delete;
    EditedText& operator=(const EditedText&) = delete;
    ~EditedText() {
        moveGap(size());
        m_text.resize(m_gap);
    }

    std::size_t size() const { return m_text.size() - (m_gapEnd - m_gap); }

    // at + removed must be within size().
    void replace(std::size_t at, std::size_t removed, std::string_view inserted) {
        moveGap(at);
        m_gapEnd += removed;
        if (m_gapEnd - m_gap < inserted.size()) {
            // Grown by a share of the text, so that many small edits copy it a few times only.
            const std::size_t more =
                std::max(inserted.size() - (m_gapEnd - m_gap), std::max(size() / 8, MinimumGap));
            m_text.insert(m_gapEnd, more, '\0');
            m_gapEnd += more;
        }
        std::memcpy(m_text.data() + m_gap, inserted.data(), inserted.size());
        m_gap += inserted.size();
    }

private:
    static constexpr std::size_t MinimumGap = 4096;

    void moveGap(std::size_t at) {
        const std::size_t gap = m_gapEnd - m_gap;
        if (at < m_gap)
            std::memmove(m_text.data() + at + gap, m_text.data() + at, m_gap - at);
        else if (at > m_gap)
            std::memmove(m_text.data() + m_gap, m_text.data() + m_gapEnd, at - m_gap);
        m_gap = at;
        m_gapEnd = at + gap;
    }

    std::string& m_text;
    std::size_t m_gap;
    std::size_t m_gapEnd;
};

std::optional<std::array<qint64, 3>> EditNumbers(const QByteArray& line) {
    const QList<QByteArray> fields = line.chopped(1).split(' ');
    if (fields.size() != 4 || fields[0] != EditKey)
        return std::nullopt;
    std::array<qint64, 3> numbers{};
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        bool ok = false;
        numbers[i] = fields[qsizetype(i) + 1].toLongLong(&ok);
        if (!ok || numbers[i] < 0)
            return std::nullopt;
    }
    return numbers;
}

// Applies the edits that follow the text's checksum in a file of the third format. A keep
// killed while it appended its edit leaves the edit cut short, or its checksum wrong where
// nothing follows it: the text is then the one the keep before left, whole. An edit that is
// damaged where more follows, or does not fit the text, ends the reading as corrupt.
void ApplyEdits(QFile& file, RecoveryRecord& record) {
    EditedText text(record.text);
    while (!file.atEnd()) {
        const QByteArray line = file.readLine(EditLineBytes);
        if (!line.endsWith('\n')) {
            if (!file.atEnd())
                record.condition = RecoveryCondition::Corrupt;
            break;
        }
        const auto numbers = EditNumbers(line);
        if (!numbers) {
            record.condition = RecoveryCondition::Corrupt;
            break;
        }
        const auto [at, removed, inserted] = *numbers;
        const qint64 rest = file.size() - file.pos() - qint64(RecoveryTrailerBytes);
        if (rest < 0 || inserted > rest)
            break;
        std::string bytes(static_cast<std::size_t>(inserted), '\0');
        char trailer[RecoveryTrailerBytes];
        if (file.read(bytes.data(), inserted) != inserted ||
            file.read(trailer, RecoveryTrailerBytes) != qint64(RecoveryTrailerBytes)) {
            record.condition = RecoveryCondition::Corrupt;
            break;
        }
        char expected[RecoveryTrailerBytes];
        FormatRecoveryTrailer(
            RecoveryChecksum(RecoveryChecksum(0, std::string_view(line.constData(), line.size())),
                             bytes),
            expected);
        if (std::memcmp(trailer, expected, RecoveryTrailerBytes) != 0) {
            if (!file.atEnd())
                record.condition = RecoveryCondition::Corrupt;
            break;
        }
        const auto size = static_cast<qint64>(text.size());
        if (at > size || removed > size - at) {
            record.condition = RecoveryCondition::Corrupt;
            break;
        }
        if (size - removed + inserted > MaxTextBytes) {
            record.condition = RecoveryCondition::TooLarge;
            record.recordedBytes = size - removed + inserted;
            break;
        }
        text.replace(static_cast<std::size_t>(at), static_cast<std::size_t>(removed), bytes);
    }
}

QByteArray Encoded(const QString& text) {
    // Names may hold line breaks and '=': each value is kept on one line.
    return QUrl::toPercentEncoding(text);
}

QString Decoded(const QByteArray& value) {
    return QUrl::fromPercentEncoding(value);
}

} // namespace

std::string FormatRecoveryIndex(const RecoveryIndex& index) {
    QByteArray out = Magic;
    const auto line = [&out](const char* key, const QByteArray& value) {
        out += key;
        out += '=';
        out += value;
        out += '\n';
    };
    line("file", Encoded(index.fileName));
    line("caption", Encoded(index.caption));
    line("encoding", Encoded(QString::fromStdString(index.encoding)));
    line("bom", index.byteOrderMark ? "1" : "0");
    const FileStamp& disk = index.disk;
    line("disk", QByteArray::number(disk.exists) + ' ' + QByteArray::number(disk.symbolicLink) +
                     ' ' + QByteArray::number(quint64(disk.device)) + ' ' +
                     QByteArray::number(quint64(disk.inode)) + ' ' +
                     QByteArray::number(qint64(disk.size)) + ' ' +
                     QByteArray::number(qint64(disk.modifiedNs)) + ' ' +
                     QByteArray::number(qint64(disk.changedNs)) + ' ' +
                     QByteArray::number(quint64(disk.contentHash)));
    line("time", index.time.toUTC().toString(Qt::ISODateWithMs).toLatin1());
    line("length", QByteArray::number(index.textBytes));
    out += '\n';
    return out.toStdString();
}

std::uint32_t RecoveryChecksum(std::uint32_t crc, std::string_view bytes) {
    // zlib answers 0 for a null buffer, whatever the sum so far: the empty piece after
    // Scintilla's gap, with the caret at the end of the text, must leave it as it is.
    if (bytes.empty())
        return crc;
    // zlib's crc32 only reads the bytes and its fixed tables: the forked writer may run it.
    return static_cast<std::uint32_t>(
        crc32_z(crc, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
}

void FormatRecoveryTrailer(std::uint32_t crc, char* out) {
    constexpr char Digits[] = "0123456789abcdef";
    std::memcpy(out, "\ncrc32 ", 7);
    for (int i = 0; i < 8; ++i)
        out[7 + i] = Digits[(crc >> (28 - 4 * i)) & 0xF];
    out[15] = '\n';
}

std::string FormatRecoveryEdit(std::size_t at, std::size_t removed,
                               const std::array<std::string_view, 2>& inserted) {
    std::string edit = EditKey.toStdString() + ' ' + std::to_string(at) + ' ' +
                       std::to_string(removed) + ' ' +
                       std::to_string(inserted[0].size() + inserted[1].size()) + '\n';
    std::uint32_t crc = RecoveryChecksum(0, edit);
    for (const std::string_view piece : inserted) {
        crc = RecoveryChecksum(crc, piece);
        edit += piece;
    }
    char trailer[RecoveryTrailerBytes];
    FormatRecoveryTrailer(crc, trailer);
    edit.append(trailer, RecoveryTrailerBytes);
    return edit;
}

std::optional<RecoveryRecord> ReadRecoveryFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray magic = file.read(Magic.size());
    const bool edited = magic == Magic;
    const bool checked = edited || magic == SecondMagic;
    if (!checked && magic != FirstMagic)
        return std::nullopt;
    bool hasLength = false;
    RecoveryRecord record;
    RecoveryIndex& index = record.index;
    bool ended = false;
    while (!ended) {
        const QByteArray line = file.readLine(1 << 16);
        if (!line.endsWith('\n'))
            return std::nullopt;
        if (line == "\n") {
            ended = true;
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            return std::nullopt;
        const QByteArray key = line.left(equals);
        const QByteArray value = line.mid(equals + 1).chopped(1);
        if (key == "file") {
            index.fileName = Decoded(value);
        } else if (key == "caption") {
            index.caption = Decoded(value);
        } else if (key == "encoding") {
            index.encoding = Decoded(value).toStdString();
        } else if (key == "bom") {
            index.byteOrderMark = value == "1";
        } else if (key == "disk") {
            const QList<QByteArray> fields = value.split(' ');
            if (fields.size() != 8)
                return std::nullopt;
            FileStamp& disk = index.disk;
            disk.exists = fields[0] == "1";
            disk.symbolicLink = fields[1] == "1";
            disk.device = fields[2].toULongLong();
            disk.inode = fields[3].toULongLong();
            disk.size = fields[4].toLongLong();
            disk.modifiedNs = fields[5].toLongLong();
            disk.changedNs = fields[6].toLongLong();
            disk.contentHash = static_cast<std::size_t>(fields[7].toULongLong());
        } else if (key == "time") {
            index.time = QDateTime::fromString(QString::fromLatin1(value), Qt::ISODateWithMs);
        } else if (key == "length") {
            index.textBytes = value.toLongLong(&hasLength);
            hasLength = hasLength && index.textBytes >= 0;
        }
    }
    if (index.encoding.empty() || (checked && !hasLength))
        return std::nullopt;
    const qint64 rest = file.size() - file.pos();
    if (!checked)
        index.textBytes = rest;
    record.recordedBytes = index.textBytes;
    // Held to the limit of opening a file: a text the editor cannot hold is not even read.
    if (record.recordedBytes > MaxTextBytes) {
        record.condition = RecoveryCondition::TooLarge;
        return record;
    }
    const qint64 present = std::min(rest, record.recordedBytes);
    record.text.resize(static_cast<std::size_t>(present));
    if (present > 0 && file.read(record.text.data(), present) != present)
        return std::nullopt;
    if (!checked)
        return record;
    if (present < record.recordedBytes) {
        record.condition = RecoveryCondition::Cut;
        DropCutCharacter(record.text);
        return record;
    }
    char trailer[RecoveryTrailerBytes];
    char expected[RecoveryTrailerBytes];
    FormatRecoveryTrailer(RecoveryChecksum(0, record.text), expected);
    const bool trailerRight =
        file.read(trailer, RecoveryTrailerBytes) == qint64(RecoveryTrailerBytes) &&
        std::memcmp(trailer, expected, RecoveryTrailerBytes) == 0;
    if (!trailerRight || (!edited && !file.atEnd())) {
        record.condition = RecoveryCondition::Corrupt;
        return record;
    }
    if (edited)
        ApplyEdits(file, record);
    if (record.condition == RecoveryCondition::TooLarge)
        record.text.clear();
    else
        record.recordedBytes = qint64(record.text.size());
    return record;
}

QString RecoveryWarning(const RecoveryRecord& record, const QString& name) {
    switch (record.condition) {
    case RecoveryCondition::Whole:
    case RecoveryCondition::TooLarge:
        break;
    case RecoveryCondition::Cut:
        return QStringLiteral(
                   "“%1”的恢复文件不完整：内容应有%2字节，只找到%3字节，恢复后缺少末尾的%4字节。")
            .arg(name)
            .arg(record.recordedBytes)
            .arg(record.text.size())
            .arg(record.recordedBytes - qint64(record.text.size()));
    case RecoveryCondition::Corrupt:
        return QStringLiteral(
                   "“%1”的恢复文件已损坏：校验和缺失或与内容不符，恢复后的内容可能有错。")
            .arg(name);
    }
    return {};
}
