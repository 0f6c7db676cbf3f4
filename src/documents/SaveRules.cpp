#include "documents/SaveRules.h"

#include <exception>

SaveRoute RouteSave(bool named, bool changedOnDisk, const QString& caption, Questions& questions) {
    if (!named)
        return SaveRoute::SaveAs;
    if (changedOnDisk && !questions.overwriteChangedFile(caption))
        return SaveRoute::Stop;
    return SaveRoute::Write;
}

bool MayWriteWithLosses(bool lostCharacters, bool droppedBytes, const QString& caption,
                        const QString& encoding, Questions& questions) {
    if (lostCharacters && !questions.saveLosingCharacters(caption, encoding))
        return false;
    return !droppedBytes || questions.saveDroppingBytes(caption, encoding);
}

bool MayClose(bool modified, const QString& caption, Questions& questions,
              const std::function<bool()>& save) {
    if (!modified)
        return true;
    switch (questions.saveChanges(caption)) {
    case Questions::Answer::No:
        return true;
    case Questions::Answer::Yes:
        return save();
    case Questions::Answer::Cancel:
        break;
    }
    return false;
}

bool MayReload(bool modified, const QString& caption, Questions& questions) {
    return !modified || questions.discardChangesAndReload(caption);
}

bool MayQuit(int count, const std::function<bool(int)>& mayClose,
             const std::function<void()>& storeOpenFiles, Questions& questions) {
    for (int i = 0; i < count; ++i) {
        if (!mayClose(i))
            return false;
    }
    try {
        storeOpenFiles();
    } catch (const std::exception& error) {
        // Settings that cannot be written must not keep the user from quitting.
        return questions.quitWithoutSettings(QString::fromUtf8(error.what()));
    }
    return true;
}
