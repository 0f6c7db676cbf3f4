/*
 * Writes save markers as small text files of key=value lines and reads them back. LeaveSaveMarker
 * formats one into the folder set earlier by SetSaveMarkerFolder, and returns its path, or empty
 * on failure with no partial marker kept on purpose. FindSaveMarkers takes its folder as an
 * argument instead, and runs each file through Parse, which must know the same keys as Format.
 */
#include "platform/files/SaveMarker.h"

#include "platform/files/SaveHold.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr const char* Suffix = ".save";

QByteArray& MarkerFolder() {
    static QByteArray folder;
    return folder;
}

QByteArray Format(const SaveMarker& marker) {
    QByteArray text;
    text +=
        "kind=" + QByteArray(marker.kind == SaveMarker::Kind::InPlace ? "in-place" : "replace") +
        '\n';
    text += "writer=" + QByteArray::number(marker.writer) + '\n';
    text += "device=" + QByteArray::number(static_cast<qulonglong>(marker.device)) + '\n';
    text += "inode=" + QByteArray::number(static_cast<qulonglong>(marker.inode)) + '\n';
    text += "size=" + QByteArray::number(marker.size) + '\n';
    text += "new-size=" + QByteArray::number(marker.newSize) + '\n';
    // Names are bytes, a line break included.
    text += "file=" + marker.file.toPercentEncoding() + '\n';
    text += "beside=" + marker.beside.toPercentEncoding() + '\n';
    return text;
}

// Splits each line at its first equals sign. Lines without one, such as the empty piece after the
// last line break, and unknown keys are passed over without being counted.
std::optional<SaveMarker> Parse(const QByteArray& text) {
    SaveMarker marker;
    int fields = 0;
    bool ok = true;
    for (const QByteArray& line : text.split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            continue;
        const QByteArray key = line.left(equals);
        const QByteArray value = line.mid(equals + 1);
        bool number = true;
        if (key == "kind") {
            if (value != "in-place" && value != "replace")
                return std::nullopt;
            marker.kind =
                value == "in-place" ? SaveMarker::Kind::InPlace : SaveMarker::Kind::Replace;
        } else if (key == "writer") {
            marker.writer = value.toInt(&number);
        } else if (key == "device") {
            marker.device = static_cast<dev_t>(value.toULongLong(&number));
        } else if (key == "inode") {
            marker.inode = static_cast<ino_t>(value.toULongLong(&number));
        } else if (key == "size") {
            marker.size = value.toLongLong(&number);
        } else if (key == "new-size") {
            marker.newSize = value.toLongLong(&number);
        } else if (key == "file") {
            marker.file = QByteArray::fromPercentEncoding(value);
        } else if (key == "beside") {
            marker.beside = QByteArray::fromPercentEncoding(value);
        } else {
            continue;
        }
        ok = ok && number;
        ++fields;
    }
    // Format writes eight fields, so a marker cut short by a kill falls below that count and is
    // refused; a new field there must raise this number. The writer must be positive, as it stands
    // for a process id.
    if (!ok || fields != 8 || marker.writer <= 0 || marker.file.isEmpty() ||
        marker.beside.isEmpty())
        return std::nullopt;
    return marker;
}

} // namespace

void SetSaveMarkerFolder(const QString& folder) {
    MarkerFolder() = QFile::encodeName(folder);
}

QByteArray LeaveSaveMarker(const SaveMarker& marker, bool sync) {
    if (MarkerFolder().isEmpty())
        return {};
    // Saves run one at a time, on the window's thread.
    static int serial = 0;
    // The process id and the serial keep names apart, within a process and between running ones:
    // writer 4120 leaves 4120-1.save, then 4120-2.save.
    const QByteArray path = MarkerFolder() + '/' + QByteArray::number(marker.writer) + '-' +
                            QByteArray::number(++serial) + Suffix;
    // A marker left by an ended process whose id has come round again may have this name; it is
    // emptied and written anew.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return {};
    HoldSaveAt(SaveMoment::Marking);
    const QByteArray text = Format(marker);
    // A write that takes only part of the text counts as failed, and the sync is tried only after
    // a whole one.
    const bool written =
        ::write(fd, text.constData(), static_cast<size_t>(text.size())) == text.size() &&
        (!sync || ::fsync(fd) == 0);
    // The close comes first in the test so that the descriptor is released even when the write
    // failed.
    if (::close(fd) != 0 || !written) {
        ::unlink(path.constData());
        return {};
    }
    return path;
}

std::vector<FoundSaveMarker> FindSaveMarkers(const QString& folder) {
    std::vector<FoundSaveMarker> found;
    const QDir dir(folder);
    for (const QString& name :
         dir.entryList({QStringLiteral("*") + QLatin1String(Suffix)}, QDir::Files, QDir::Name)) {
        const QString path = dir.filePath(name);
        QFile file(path);
        std::optional<SaveMarker> marker;
        if (file.open(QIODevice::ReadOnly))
            marker = Parse(file.readAll());
        // A marker that cannot be opened or parsed is listed too, with its path and no content, so
        // the caller still learns of it.
        found.push_back({QFile::encodeName(path), marker});
    }
    return found;
}
