#include "mainwindow/Unit1.h"

#include <QAction>
#include <QKeySequence>

namespace {

// The platform's keys for a standard command, less those that another item here uses: some
// desktops also find the next match with Ctrl+G, which goes to a line in this window.
QList<QKeySequence> StandardKeys(QKeySequence::StandardKey command,
                                 const QList<QKeySequence>& taken = {}) {
    QList<QKeySequence> keys = QKeySequence::keyBindings(command);
    keys.removeIf([&taken](const QKeySequence& key) { return taken.contains(key); });
    return keys;
}

} // namespace

void TForm1::assignKeys() {
    const QKeySequence goToLine(Qt::CTRL | Qt::Key_G);
    const QList<QKeySequence> taken{goToLine, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G)};

    MenuItem2->setShortcuts(QKeySequence::New);
    MenuItem3->setShortcuts(QKeySequence::Open);
    MenuItem4->setShortcuts(QKeySequence::Save);
    N2->setShortcuts(QKeySequence::Close);
    MenuItem5->setShortcut(Qt::Key_F9);
    // Several desktops (and Qt's generic one) have no key for quitting; Ctrl+Q is what the
    // others use.
    const QList<QKeySequence> quit = StandardKeys(QKeySequence::Quit);
    MenuItem6->setShortcuts(quit.isEmpty() ? QList{QKeySequence(Qt::CTRL | Qt::Key_Q)} : quit);

    EditUndo->setShortcuts(QKeySequence::Undo);
    EditRedo->setShortcuts(QKeySequence::Redo);
    EditCut->setShortcuts(QKeySequence::Cut);
    EditCopy->setShortcuts(QKeySequence::Copy);
    EditPaste->setShortcuts(QKeySequence::Paste);
    EditDelete->setShortcuts(QKeySequence::Delete);
    EditSelectAll->setShortcuts(QKeySequence::SelectAll);
    EditFind->setShortcuts(QKeySequence::Find);
    // F3 and Shift+F3 on every desktop: the find bar's own keys.
    QList<QKeySequence> next = StandardKeys(QKeySequence::FindNext, taken);
    if (!next.contains(QKeySequence(Qt::Key_F3)))
        next.prepend(QKeySequence(Qt::Key_F3));
    EditFindNext->setShortcuts(next);
    QList<QKeySequence> previous = StandardKeys(QKeySequence::FindPrevious, taken);
    if (!previous.contains(QKeySequence(Qt::SHIFT | Qt::Key_F3)))
        previous.prepend(QKeySequence(Qt::SHIFT | Qt::Key_F3));
    EditFindPrevious->setShortcuts(previous);
    EditReplace->setShortcuts(QKeySequence::Replace);
    EditGoToLine->setShortcut(goToLine);
}
