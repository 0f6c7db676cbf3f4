#include "platform/AtomicFile.h"

#include <QSaveFile>

#include <algorithm>

bool WriteFileAtomically(const QString& fileName, std::string_view bytes, QString* reason) {
    return WriteFileAtomically(fileName, std::span(&bytes, 1), reason);
}

namespace {

// Writes of at most this many bytes, so that a large file reports its progress as it goes.
constexpr std::size_t WriteBytes = 16 << 20;

} // namespace

bool WriteFileAtomically(const QString& fileName, std::span<const std::string_view> pieces,
                         QString* reason, const std::function<void(qint64, qint64)>& progress) {
    qint64 total = 0;
    for (const std::string_view bytes : pieces)
        total += static_cast<qint64>(bytes.size());
    // Unbuffered: commit() does not check the final flush of QSaveFile's own buffer and would
    // put a truncated file in place. A short write is retried, so that the system's reason for
    // stopping is what gets reported.
    QSaveFile out(fileName);
    bool written = out.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    qint64 sofar = 0;
    for (const std::string_view bytes : pieces) {
        for (std::size_t done = 0; written && done < bytes.size();) {
            const qint64 n =
                out.write(bytes.data() + done,
                          static_cast<qint64>(std::min(bytes.size() - done, WriteBytes)));
            written = n > 0;
            done += written ? static_cast<std::size_t>(n) : 0;
            sofar += written ? n : 0;
            if (written && progress)
                progress(sofar, total);
        }
    }
    if (written && out.commit())
        return true;
    *reason = out.errorString();
    return false;
}
