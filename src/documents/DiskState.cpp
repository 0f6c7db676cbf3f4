#include "documents/DiskState.h"

DiskState::Change DiskState::pending(const FileStamp& now) const {
    if (now == known_ || now == declined_)
        return Change::None;
    return now.exists ? Change::Modified : Change::Gone;
}
