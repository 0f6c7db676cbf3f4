/*
 * Writes and reads the index that precedes the text in a recovery file. The layout is a magic
 * line, lines of key=value, one empty line, then the text as raw bytes to the end of the file.
 * FormatRecoveryIndex makes the part before the text, and ReadRecoveryFile walks the same layout,
 * giving nothing back at the first thing that does not fit. The keys and the order of the disk
 * fields must therefore agree in both.
 */
#include "documents/RecoveryFile.h"

#include <QFile>
#include <QUrl>

namespace {

const QByteArray Magic = QByteArrayLiteral("VEXLO recovery 1\n");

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
    // Eight numbers parted by single spaces: the reader takes them by position and refuses a line
    // with any other count.
    line("disk", QByteArray::number(disk.exists) + ' ' + QByteArray::number(disk.symbolicLink) +
                     ' ' + QByteArray::number(quint64(disk.device)) + ' ' +
                     QByteArray::number(quint64(disk.inode)) + ' ' +
                     QByteArray::number(qint64(disk.size)) + ' ' +
                     QByteArray::number(qint64(disk.modifiedNs)) + ' ' +
                     QByteArray::number(qint64(disk.changedNs)) + ' ' +
                     QByteArray::number(quint64(disk.contentHash)));
    // Written in UTC, so the moment reads back the same after a change of time zone.
    line("time", index.time.toUTC().toString(Qt::ISODateWithMs).toLatin1());
    out += '\n';
    return out.toStdString();
}

std::optional<RecoveryRecord> ReadRecoveryFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.read(Magic.size()) != Magic)
        return std::nullopt;
    RecoveryRecord record;
    RecoveryIndex& index = record.index;
    bool ended = false;
    while (!ended) {
        // A line longer than the limit comes back without its line break and is refused, as is a
        // file that ends inside the index.
        const QByteArray line = file.readLine(1 << 16);
        if (!line.endsWith('\n'))
            return std::nullopt;
        if (line == "\n") {
            ended = true;
            continue;
        }
        // The first '=' ends the key; an encoded value cannot hold one, as it becomes %3D.
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            return std::nullopt;
        const QByteArray key = line.left(equals);
        // The line break goes too: "bom=1\n" gives the key "bom" and the value "1".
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
        }
    }
    // The encoding is the one value that must be there; other missing keys keep their defaults,
    // and unknown keys are passed over.
    if (index.encoding.empty())
        return std::nullopt;
    // The position is now just past the empty line, so the rest is text, whatever bytes it holds.
    // An empty text is valid.
    const qint64 size = file.size() - file.pos();
    record.text.resize(static_cast<std::size_t>(size));
    if (size > 0 && file.read(record.text.data(), size) != size)
        return std::nullopt;
    return record;
}
