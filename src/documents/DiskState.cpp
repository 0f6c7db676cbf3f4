/*
 * Compares a file's present stamp with the two states already settled.
 */
#include "documents/DiskState.h"

DiskState::Change DiskState::pending(const FileStamp& now) const {
    if (now == m_known || now == m_declined)
        return Change::None;
    return now.exists ? Change::Modified : Change::Gone;
}
