#include "running/BoundedLog.h"

#include <QFile>

#include <fcntl.h>

void BoundedLog::follow() {
    QFile file(m_path);
    if (!file.open(QIODevice::ReadWrite) || file.size() <= m_read)
        return;
    if (!file.seek(m_read))
        return;
    // Whatever came since, but never more than the tail: older lines would be dropped anyway.
    const std::int64_t size = file.size();
    if (size - m_read > TailBytes) {
        m_tail.clear();
        m_read = size - TailBytes;
        file.seek(m_read);
    }
    const QByteArray more = file.read(size - m_read);
    m_read += more.size();
    m_tail.append(more.constData(), std::size_t(more.size()));
    if (std::int64_t(m_tail.size()) > TailBytes)
        m_tail.erase(0, m_tail.size() - std::size_t(TailBytes));
    // The writer keeps its offset: a hole punched below it frees the blocks and moves nothing,
    // where a truncation would leave it writing past a new end (or at 0, in append mode).
    if (m_read - m_freed >= KeptOnDisk &&
        ::fallocate(file.handle(), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, m_read) == 0)
        m_freed = m_read;
}
