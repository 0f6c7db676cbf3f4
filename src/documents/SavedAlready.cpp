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
        // A save writes one kind of break throughout, whichever 选项 > 换行符 chose.
        for (const LineEnd end : {LineEnd::CRLF, LineEnd::LF, LineEnd::CR}) {
            const EncodedText bytes(record.text, index.encoding, index.byteOrderMark, end);
            if (bytes.lostCharacters())
                return false;
            if (FileHoldsExactly(QFile::encodeName(index.fileName), bytes.pieces()))
                return true;
        }
        return false;
    } catch (const std::exception&) {
        // Out of memory, or an encoding this build does not know: the text is offered.
        return false;
    }
}
