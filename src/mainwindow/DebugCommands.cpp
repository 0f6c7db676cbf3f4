/*
 * Adds the debugger's commands to the menus and keeps them in step with the session.
 * buildDebugItems extends RunMenu and EditorMenu and creates the view menu, so those two menus and
 * MainMenu1 must exist before it runs. The click handlers pass each command on to Debugging or to
 * its Debugger, and where an item has a check mark they send the mark along. showDebugState works
 * out from the debugger, Running and the open tabs which commands apply now; it uses the items
 * made here, so it can only run after buildDebugItems.
 */
#include "mainwindow/Unit1.h"

#include "debugging/BreakpointsDock.h"
#include "debugging/DebugConsoleDock.h"
#include "debugging/DebugPerspective.h"
#include "debugging/Debugger.h"
#include "debugging/DescriptorTablesDock.h"
#include "debugging/PageTablesDock.h"
#include "mainwindow/DockItem.h"
#include "running/RunPerspective.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>

void TForm1::buildDebugItems() {
    RunMenu->addSeparator();
    RunDebug = addMenuItem(RunMenu, "RunDebug", QStringLiteral("调试(&D)"), &TForm1::RunDebugClick);
    RunContinue =
        addMenuItem(RunMenu, "RunContinue", QStringLiteral("继续(&C)"), &TForm1::RunContinueClick);
    RunStepInto = addMenuItem(RunMenu, "RunStepInto", QStringLiteral("单步进入(&I)"),
                              &TForm1::RunStepIntoClick);
    RunStepOver = addMenuItem(RunMenu, "RunStepOver", QStringLiteral("单步跳过(&O)"),
                              &TForm1::RunStepOverClick);
    RunStepBack = addMenuItem(RunMenu, "RunStepBack", QStringLiteral("单步后退(&A)"),
                              &TForm1::RunStepBackClick);
    RunBackToBreakpoint =
        addMenuItem(RunMenu, "RunBackToBreakpoint", QStringLiteral("运行回到上一断点"),
                    &TForm1::RunBackToBreakpointClick);
    RunToCursor = addMenuItem(RunMenu, "RunToCursor", QStringLiteral("运行到光标处"),
                              &TForm1::RunToCursorClick);
    RunPause = addMenuItem(RunMenu, "RunPause", QStringLiteral("暂停(&P)"), &TForm1::RunPauseClick);
    RunMenu->addSeparator();
    RunToggleBreakpoint =
        addMenuItem(RunMenu, "RunToggleBreakpoint", QStringLiteral("切换断点(&B)"),
                    &TForm1::RunToggleBreakpointClick);
    // Books written for a debugger with a magic breakpoint stop their programs there.
    RunStopAtXchg = addMenuItem(RunMenu, "RunStopAtXchg", QStringLiteral("在 xchg bx, bx 处停下"),
                                &TForm1::RunStopAtXchgClick);
    RunStopAtXchg->setCheckable(true);
    // Starts checked, so unless something changes it meanwhile the first click clears the mark and
    // passes false to setStopAtXchg.
    RunStopAtXchg->setChecked(true);
    RunShowCode = addMenuItem(RunMenu, "RunShowCode", QStringLiteral("显示机器码"),
                              &TForm1::RunShowCodeClick);
    RunShowCode->setCheckable(true);
    // Shown in the editor's menu only on a label of data.
    WatchSeparator = EditorMenu->addSeparator();
    WatchWrite =
        addMenuItem(EditorMenu, "WatchWrite", QStringLiteral("监视写入"), &TForm1::WatchWriteClick);
    WatchRead =
        addMenuItem(EditorMenu, "WatchRead", QStringLiteral("监视读取"), &TForm1::WatchReadClick);
    // 视图, just before 运行, holds the same action: checked in one menu, it is checked in the
    // other.
    auto* view = new QMenu(QStringLiteral("视图(&V)"), MainMenu1);
    view->setObjectName(QStringLiteral("ViewMenu"));
    MainMenu1->insertMenu(RunMenu->menuAction(), view);
    view->addAction(RunShowCode);
    // The docks that are looked up rather than watched come back from here when closed.
    const auto addDockItem = [this, view](const char* name, const QString& text,
                                          std::function<QDockWidget*()> dock) {
        // The function is moved into the item and runs only when the item is triggered, so
        // building the menu makes no dock. Debugging is read at that moment too, not here.
        QAction* item = NewDockItem(text, std::move(dock), this);
        item->setObjectName(QString::fromLatin1(name));
        view->addAction(item);
        return item;
    };
    ViewTables = addDockItem("ViewTables", QStringLiteral("描述符表"),
                             [this] { return Debugging->tablesDock(); });
    ViewPages =
        addDockItem("ViewPages", QStringLiteral("页表"), [this] { return Debugging->pagesDock(); });
    ViewBreakpoints = addDockItem("ViewBreakpoints", QStringLiteral("断点"),
                                  [this] { return Debugging->breakpointsDock(); });
    ViewDebugConsole = addDockItem("ViewDebugConsole", QStringLiteral("调试命令"),
                                   [this] { return Debugging->consoleDock(); });
}

void TForm1::showDebugState() {
    const Debugger& debugger = Debugging->debugger();
    // A machine held after a reset shows where it stopped but goes no further.
    const bool stopped = debugger.isStopped() && !Debugging->machineHeld();
    // Set before RunDebug, which reads this item's enabled state below.
    RunStart->setEnabled(!Running->isRunning());
    RunStop->setEnabled(Running->isRunning());
    // A session on a source changed since is started again with the item.
    RunDebug->setEnabled((RunStart->isEnabled() || debugger.isStale()) &&
                         PageControl1->count() > 0);
    RunDebug->setText(debugger.isStale() ? QStringLiteral("重新调试(&D)")
                                         : QStringLiteral("调试(&D)"));
    RunContinue->setEnabled(stopped);
    RunStepInto->setEnabled(stopped);
    RunStepOver->setEnabled(stopped);
    // Back only to a stop kept before this one.
    RunStepBack->setEnabled(stopped && debugger.stopsBehind() > 0);
    // Takes over the state just given to RunStepBack, so it has to stay after that line: both need
    // a stop to go back to.
    RunBackToBreakpoint->setEnabled(RunStepBack->isEnabled());
    RunToCursor->setEnabled(stopped && activeEditor());
    // An engine that cannot pause says why where the command is.
    const QString noPause =
        debugger.engine() ? debugger.engine()->capabilities().noPause : QString();
    // Without an engine noPause is empty, and isRunning alone decides.
    RunPause->setEnabled(debugger.isRunning() && noPause.isEmpty());
    // An empty text takes away an earlier reason: QAction then falls back to a tip made from its
    // caption.
    RunPause->setToolTip(noPause);
    // Needs a document but no session, so breakpoints can be set before debugging starts.
    RunToggleBreakpoint->setEnabled(activeEditor() != nullptr);
}

// The label is not passed: EditorContextMenu has called aimLabelWatch with the mouse position
// before the menu offers this item, and only the kind of access is left to say.
void TForm1::WatchWriteClick() {
    Debugging->watchLabel(Breakpoint::Access::Write);
}

void TForm1::WatchReadClick() {
    Debugging->watchLabel(Breakpoint::Access::Read);
}

void TForm1::RunStopAtXchgClick() {
    // QAction changes its mark before it reports the click, so isChecked is already the new
    // choice.
    Debugging->setStopAtXchg(RunStopAtXchg->isChecked());
}

// Serves both captions of the item: a first start and the restart of a stale session make the same
// call.
void TForm1::RunDebugClick() {
    Debugging->debug();
}

// Like the step commands below, does not ask whether the machine is stopped; showDebugState keeps
// the item disabled while it is not.
void TForm1::RunContinueClick() {
    Debugging->debugger().resume();
}

void TForm1::RunStepIntoClick() {
    Debugging->debugger().stepInto();
}

void TForm1::RunStepOverClick() {
    Debugging->debugger().stepOver();
}

void TForm1::RunStepBackClick() {
    Debugging->debugger().stepBack();
}

void TForm1::RunBackToBreakpointClick() {
    Debugging->debugger().backToBreakpoint();
}

void TForm1::RunToCursorClick() {
    Debugging->runToCursor();
}

void TForm1::RunPauseClick() {
    Debugging->debugger().pause();
}

void TForm1::RunToggleBreakpointClick() {
    Debugging->toggleBreakpoint();
}

// One action stands in two menus, so this runs whichever of them was used and reads the single
// mark they share.
void TForm1::RunShowCodeClick() {
    Debugging->setShowCode(RunShowCode->isChecked());
}
