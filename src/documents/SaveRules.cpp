#include "documents/SaveRules.h"

#include <exception>
#include <optional>

SaveRoute RouteSave(bool named, bool changedOnDisk, const QString& caption, Questions& questions) {
    if (!named)
        return SaveRoute::SaveAs;
    if (changedOnDisk && !questions.overwriteChangedFile(caption))
        return SaveRoute::Stop;
    return SaveRoute::Write;
}

bool MayWriteWithLosses(bool lostCharacters, bool droppedBytes, bool rewrittenBreaks,
                        const QString& caption, const QString& encoding, Questions& questions) {
    if (lostCharacters && !questions.saveLosingCharacters(caption, encoding))
        return false;
    if (droppedBytes && !questions.saveDroppingBytes(caption, encoding))
        return false;
    return !rewrittenBreaks || questions.saveRewritingBreaks(caption, encoding);
}

bool MayClose(bool modified, const QString& caption, Questions& questions,
              const std::function<bool()>& save) {
    if (!modified)
        return true;
    const auto answer = questions.saveChanges(caption);
    if (answer == Questions::Answer::Yes)
        return save();
    return answer == Questions::Answer::No;
}

bool MayReload(bool modified, const QString& caption, Questions& questions) {
    return !modified || questions.discardChangesAndReload(caption);
}

bool MayQuit(const QList<bool>& modified, const std::function<QString(int)>& show,
             const std::function<bool(int)>& save, const std::function<void()>& storeOpenFiles,
             Questions& questions) {
    auto left = modified.count(true);
    // What the user answered for all the rest, once they did.
    std::optional<Questions::Answer> forAll;
    for (int i = 0; i < modified.size(); ++i) {
        if (!modified[i])
            continue;
        --left;
        // A save may ask questions of its own (a name, a change on disk): its document is in view
        // for them as for the question about it.
        const QString caption = show(i);
        if (!forAll) {
            const auto answer =
                left > 0 ? questions.saveChangesOfSeveral(caption) : questions.saveChanges(caption);
            if (answer == Questions::Answer::Cancel)
                return false;
            if (answer == Questions::Answer::YesToAll || answer == Questions::Answer::NoToAll)
                forAll = answer;
            else if (answer == Questions::Answer::No)
                continue;
        }
        if (forAll == Questions::Answer::NoToAll)
            continue;
        if (!save(i))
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
