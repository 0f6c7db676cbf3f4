#include "documents/SavedAlready.h"

#include "documents/RecoveryFile.h"
#include "platform/files/SameBytes.h"
#include "platform/files/TextFile.h"

#include <QFile>

#include <exception>

bool SavedAlready(const RecoveryRecord& record) {
    const RecoveryIndex& index = record.index;
    if (index.fileName.isEmpty() || record.condition != RecoveryCondition::Whole)
        return false;
    try {
        const EncodedText bytes(record.text, index.encoding, index.byteOrderMark);
        return !bytes.lostCharacters() &&
               FileHoldsExactly(QFile::encodeName(index.fileName), bytes.pieces());
    } catch (const std::exception&) {
        // Out of memory, or an encoding this build does not know: the text is offered.
        return false;
    }
}
