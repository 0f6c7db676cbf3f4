#include "mainwindow/Unit1.h"

#include <QAction>
#include <QKeySequence>

namespace {

// The platform's keys for a standard command, less those another item here uses (some desktops
// also find the next match with Ctrl+G, which goes to a line here), or the fallback where the
// platform has none: Qt's generic desktop has no key for quitting or replacing.
QList<QKeySequence> StandardKeys(QKeySequence::StandardKey command, const QKeySequence& fallback,
                                 const QList<QKeySequence>& taken = {}) {
    QList<QKeySequence> keys = QKeySequence::keyBindings(command);
    keys.removeIf([&taken](const QKeySequence& key) { return taken.contains(key); });
    return keys.isEmpty() ? QList{fallback} : keys;
}

// F3 and Shift+F3 find again on every desktop: the keys the README gives.
QList<QKeySequence> Including(QList<QKeySequence> keys, const QKeySequence& key) {
    if (!keys.contains(key))
        keys.prepend(key);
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
    MenuItem6->setShortcuts(StandardKeys(QKeySequence::Quit, Qt::CTRL | Qt::Key_Q));

    EditUndo->setShortcuts(QKeySequence::Undo);
    // Ctrl+Y redoes on every desktop, as the README says; some desktops offer Ctrl+Shift+Z only.
    EditRedo->setShortcuts(Including(QKeySequence::keyBindings(QKeySequence::Redo),
                                     QKeySequence(Qt::CTRL | Qt::Key_Y)));
    EditCut->setShortcuts(QKeySequence::Cut);
    EditCopy->setShortcuts(QKeySequence::Copy);
    EditPaste->setShortcuts(QKeySequence::Paste);
    EditDelete->setShortcuts(QKeySequence::Delete);
    EditSelectAll->setShortcuts(QKeySequence::SelectAll);
    EditFind->setShortcuts(QKeySequence::Find);
    const QKeySequence next(Qt::Key_F3);
    const QKeySequence previous(Qt::SHIFT | Qt::Key_F3);
    EditFindNext->setShortcuts(Including(StandardKeys(QKeySequence::FindNext, next, taken), next));
    EditFindPrevious->setShortcuts(
        Including(StandardKeys(QKeySequence::FindPrevious, previous, taken), previous));
    EditReplace->setShortcuts(StandardKeys(QKeySequence::Replace, Qt::CTRL | Qt::Key_H));
    EditGoToLine->setShortcut(goToLine);
    EditToggleComment->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Slash));
    EditComplete->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Space));

    // Ctrl+Shift+= is Ctrl++ on most keyboards, and the keypad's + is Ctrl++ too. X offers that
    // key as both Ctrl++ and Ctrl+Shift+=: a command with both as shortcuts would be ambiguous
    // there and do nothing, so Ctrl++ stands for them all.
    ZoomIn->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Equal), QKeySequence(Qt::CTRL | Qt::Key_Plus)});
    ZoomOut->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Minus)});
    ZoomReset->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_0)});
    NextTab->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)});
    PreviousTab->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
                               QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
                               QKeySequence(Qt::CTRL | Qt::Key_PageUp)});

    // F9 assembles; running and stopping take the keys that go with it, clashing with nothing.
    RunStart->setShortcut(Qt::CTRL | Qt::Key_F9);
    RunStop->setShortcut(Qt::CTRL | Qt::Key_F2);
    // The debugger's, beside them: F4 to F8 as such front ends have them, debugging itself on
    // Shift+F9.
    RunDebug->setShortcut(Qt::SHIFT | Qt::Key_F9);
    RunContinue->setShortcut(Qt::Key_F6);
    RunStepInto->setShortcut(Qt::Key_F7);
    RunStepOver->setShortcut(Qt::Key_F8);
    // Going back is the step's key with Shift, and back to a breakpoint the breakpoint's.
    RunStepBack->setShortcut(Qt::SHIFT | Qt::Key_F7);
    RunBackToBreakpoint->setShortcut(Qt::SHIFT | Qt::Key_F5);
    RunToCursor->setShortcut(Qt::Key_F4);
    RunPause->setShortcut(Qt::SHIFT | Qt::Key_F6);
    RunToggleBreakpoint->setShortcut(Qt::Key_F5);
    HelpReference->setShortcuts(
        Including(QKeySequence::keyBindings(QKeySequence::HelpContents), Qt::Key_F1));
}
