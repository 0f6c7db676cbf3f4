/*
 * Clears both the main and the alternate key of every editor command whose binding is in the given
 * list.
 */
#include "editing/EditorKeys.h"

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <Qsci/qsciscintilla.h>

void LeaveKeysToTheWindow(QsciScintilla& editor, const QList<QKeySequence>& keys) {
    const auto taken = [&keys](int key) {
        // Zero means no key is bound.
        return key != 0 && keys.contains(QKeySequence(key));
    };
    for (QsciCommand* command : editor.standardCommands()->commands()) {
        if (taken(command->key()))
            command->setKey(0);
        if (taken(command->alternateKey()))
            command->setAlternateKey(0);
    }
}
