#include "documents/RecoveryFile.h"

#include "platform/files/TextFile.h"

#include <QFile>
#include <QUrl>

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace {

// The first format has neither the text's length nor its checksum; it is still read, as whole.
const QByteArray FirstMagic = QByteArrayLiteral("VEXLO recovery 1\n");
const QByteArray Magic = QByteArrayLiteral("VEXLO recovery 2\n");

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

std::optional<RecoveryRecord> ReadRecoveryFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray magic = file.read(Magic.size());
    const bool checked = magic == Magic;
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
        std::memcmp(trailer, expected, RecoveryTrailerBytes) == 0 && file.atEnd();
    if (!trailerRight)
        record.condition = RecoveryCondition::Corrupt;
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
