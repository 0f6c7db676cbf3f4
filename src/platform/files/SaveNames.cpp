#include "platform/files/SaveNames.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace {

// mkostemp's six characters.
constexpr qsizetype UniqueLength = 6;

// Target a.cpp, the temporary kind and writer 42 give a.cpp.vexlo-42-XXXXXX.
QByteArray Template(const QByteArray& target, const char* kind, pid_t writer) {
    return target + kind + QByteArray::number(writer) + '-' + QByteArray(UniqueLength, 'X');
}

// The writer in name, when name is target's file of that kind: the prefix, a positive process
// id, a dash and mkostemp's letters.
std::optional<pid_t> WriterOf(const QByteArray& target, const char* kind, const QByteArray& name) {
    const QByteArray prefix = target + kind;
    // The 2 stands for at least one digit and the dash.
    if (!name.startsWith(prefix) || name.size() < prefix.size() + 2 + UniqueLength)
        return std::nullopt;
    const QByteArray unique = name.right(UniqueLength);
    // For a.cpp.vexlo-42-aB3xYz the prefix has 12 of the 21 bytes, so 21 - 12 - 6 - 1 leaves the
    // two of 42.
    const QByteArray pid = name.mid(prefix.size(), name.size() - prefix.size() - UniqueLength - 1);
    if (name.at(name.size() - UniqueLength - 1) != '-' || pid.isEmpty() || pid.startsWith('0'))
        return std::nullopt;
    // This also tells the kinds apart: a kept copy begins with the temporary's prefix too, but
    // goes on with letters.
    for (const char c : pid) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    for (const char c : unique) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return std::nullopt;
    }
    bool ok = false;
    // Digits too many for an int fail here.
    const pid_t writer = pid.toInt(&ok);
    if (!ok || writer <= 0)
        return std::nullopt;
    return writer;
}

constexpr const char* TemporaryKind = ".vexlo-";
constexpr const char* KeptCopyKind = ".vexlo-old-";

} // namespace

QByteArray TemporaryTemplate(const QByteArray& target, pid_t writer) {
    return Template(target, TemporaryKind, writer);
}

QByteArray KeptCopyTemplate(const QByteArray& target, pid_t writer) {
    return Template(target, KeptCopyKind, writer);
}

std::optional<pid_t> WriterOfTemporary(const QByteArray& target, const QByteArray& name) {
    return WriterOf(target, TemporaryKind, name);
}

std::optional<pid_t> WriterOfKeptCopy(const QByteArray& target, const QByteArray& name) {
    return WriterOf(target, KeptCopyKind, name);
}

bool ProcessRuns(pid_t pid) {
    if (::kill(pid, 0) != 0 && errno == ESRCH)
        return false;
    // A process that has ended but not yet been waited for (a zombie) still takes signals, so
    // only its state tells. "pid (name) state ...": the name may hold spaces and parentheses,
    // the state follows the last one. Where the state cannot be read, it counts as running.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.read(4096);
    const qsizetype end = line.lastIndexOf(')');
    if (end < 0 || end + 2 >= line.size())
        return true;
    const char state = line.at(end + 2);
    return state != 'Z' && state != 'X';
}

void RemoveDeadTemporaries(const QByteArray& target) {
    // A target without a slash gives an empty folder: the current one is listed, and the bare name
    // is unlinked.
    const QByteArray folder = target.left(target.lastIndexOf('/') + 1);
    const QByteArray base = target.mid(folder.size());
    // Every name is looked at: a file name may hold what a name filter takes for a wildcard.
    const QStringList names =
        QDir(folder.isEmpty() ? QStringLiteral(".") : QFile::decodeName(folder))
            .entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QString& name : names) {
        const QByteArray native = QFile::encodeName(name);
        const std::optional<pid_t> writer = WriterOfTemporary(base, native);
        if (writer && !ProcessRuns(*writer))
            ::unlink((folder + native).constData());
    }
}
