#include "mainwindow/Unit1.h"

#include "assembling/MessageNavigation.h"
#include "assembling/NasmInvocation.h"
#include "debugging/BreakpointsDock.h"
#include "debugging/DebugConsoleDock.h"
#include "debugging/DebugPerspective.h"
#include "debugging/DescriptorTablesDock.h"
#include "debugging/MemoryDock.h"
#include "debugging/PageTablesDock.h"
#include "debugging/RegistersDock.h"
#include "documents/DocumentList.h"
#include "mainwindow/DockItem.h"
#include "mainwindow/DockSizes.h"
#include "mainwindow/ProgramOutput.h"
#include "running/RunPerspective.h"
#include "running/ScreenView.h"
#include "settings/Config.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTabWidget>

#include <algorithm>

void TForm1::buildRunMenu() {
    RunMenu = MainMenu1->addMenu(QStringLiteral("运行(&R)"));
    RunMenu->setObjectName(QStringLiteral("RunMenu"));
    RunStart = addMenuItem(RunMenu, "RunStart", QStringLiteral("运行(&R)"), &TForm1::RunStartClick);
    RunStop = addMenuItem(RunMenu, "RunStop", QStringLiteral("停止(&S)"), &TForm1::RunStopClick);
    RunStop->setEnabled(false);
    buildDebugItems();
    RunMenu->addSeparator();
    // Its mnemonic is not C, which 继续(&C) has.
    RunCopyScreen = addMenuItem(RunMenu, "RunCopyScreen", QStringLiteral("复制屏幕文字(&T)"),
                                &TForm1::RunCopyScreenClick);
    RunDiskImage =
        NewDockItem(QStringLiteral("磁盘映像(&K)"), [this] { return Running->diskDock(); }, this);
    RunDiskImage->setObjectName(QStringLiteral("RunDiskImage"));
    RunMenu->addAction(RunDiskImage);
}

void TForm1::placeRunDocks() {
    // The docks of both perspectives share one layout, placed in one go when the first of them
    // is made: the second perspective's docks are made from here.
    if (RunDocksPlaced)
        return;
    RunDocksPlaced = true;
    // Running and the debugger keep their keys while the program holds the keyboard: a student
    // steps through a program that reads keys without giving the keyboard back first.
    QList<QKeySequence> kept;
    for (const QAction* action :
         {RunStart, RunStop, RunDebug, RunContinue, RunStepInto, RunStepOver, RunStepBack,
          RunBackToBreakpoint, RunToCursor, RunPause, RunToggleBreakpoint})
        kept += action->shortcuts();
    Running->screenPanel()->keepShortcuts(kept);
    Running->screenPanel()->contextMenu()->addAction(RunCopyScreen);
    // The screen with the memory under it, the registers beside them at the window's edge,
    // where they have its whole height.
    addDockWidget(Qt::RightDockWidgetArea, Running->screenDock());
    splitDockWidget(Running->screenDock(), Debugging->registersDock(), Qt::Horizontal);
    splitDockWidget(Running->screenDock(), Debugging->memoryDock(), Qt::Vertical);
    // The console under the memory, typed into while the screen and the registers are watched;
    // it opens from 视图, as the tables come back from there when closed. Split off before the
    // memory's place takes tabs: a dock split from a tabbed one becomes one more tab.
    splitDockWidget(Debugging->memoryDock(), Debugging->consoleDock(), Qt::Vertical);
    // The disk a layout's run built shares the memory's place: both show bytes.
    tabifyDockWidget(Debugging->memoryDock(), Running->diskDock());
    FollowDock(RunDiskImage, Running->diskDock());
    // The screen no wider than about half the window, so that the text keeps the rest.
    const auto screenSize = [this] {
        const QSize natural = Running->screenDock()->sizeHint();
        const int width = std::min(natural.width(), this->width() * 9 / 20);
        return QSize(width, natural.height() * width / natural.width());
    };
    Docks->add(Running->screenDock(), screenSize);
    Docks->add(Debugging->registersDock(),
               [this] { return QSize(Debugging->registersDock()->sizeHint().width(), height()); });
    Docks->add(Debugging->memoryDock(), [this, screenSize] {
        return QSize(screenSize().width(), Debugging->memoryDock()->sizeHint().height());
    });
    addDockWidget(Qt::RightDockWidgetArea, Debugging->tablesDock());
    addDockWidget(Qt::RightDockWidgetArea, Debugging->pagesDock());
    // The tables share the memory dock's place: they are looked up now and then, not watched.
    tabifyDockWidget(Debugging->memoryDock(), Debugging->tablesDock());
    tabifyDockWidget(Debugging->tablesDock(), Debugging->pagesDock());
    // The breakpoints too: a list looked at between runs, set before one.
    addDockWidget(Qt::RightDockWidgetArea, Debugging->breakpointsDock());
    tabifyDockWidget(Debugging->pagesDock(), Debugging->breakpointsDock());
    Docks->add(Debugging->consoleDock(), [this, screenSize] {
        return QSize(screenSize().width(), Debugging->consoleDock()->sizeHint().height());
    });
    FollowDock(ViewTables, Debugging->tablesDock());
    FollowDock(ViewPages, Debugging->pagesDock());
    FollowDock(ViewBreakpoints, Debugging->breakpointsDock());
    FollowDock(ViewDebugConsole, Debugging->consoleDock());
}

void TForm1::RunStartClick() {
    Running->run();
}

void TForm1::RunStopClick() {
    Running->stop();
}

void TForm1::RunCopyScreenClick() {
    QApplication::clipboard()->setText(Running->screenPanel()->screenText());
}

QString TForm1::assembledBinary(const QString& source) const {
    return AssembledBinaryPath(source);
}

QString TForm1::activeFile() const {
    const TDocWin* doc = Tabs->active();
    return doc && !doc->FileName.isEmpty() ? QFileInfo(doc->FileName).absoluteFilePath()
                                           : QString();
}

bool TForm1::saveFiles(const QStringList& files) {
    QStringList wanted;
    for (const QString& file : files)
        wanted << QDir::cleanPath(QFileInfo(file).absoluteFilePath());
    TDocWin* active = ActiveDoc();
    for (int i = 0; i < Tabs->count(); ++i) {
        TDocWin& doc = Tabs->at(i);
        if (!doc.IsModified() || doc.FileName.isEmpty() ||
            !wanted.contains(QDir::cleanPath(QFileInfo(doc.FileName).absoluteFilePath())))
            continue;
        // Saving asks about the document in view, as 全部保存 does.
        Tabs->show(doc);
        ShowStatus();
        if (!DoSaveFile())
            return false;
    }
    if (active && active != ActiveDoc()) {
        Tabs->show(*active);
        ShowStatus();
    }
    return true;
}

void TForm1::showLayoutError(const QString& text, const QString& folder) {
    Navigation->beginRun(folder);
    Memo1->setPlainText(text);
    Navigation->markOpenDocuments();
}

QWidget* TForm1::activePage() const {
    return PageControl1->currentWidget();
}

bool TForm1::ask(const QString& question) {
    QMessageBox box(QMessageBox::Question, windowTitle(), question,
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void TForm1::tell(const QString& notice) {
    QMessageBox box(QMessageBox::Information, windowTitle(), notice, QMessageBox::Ok, this);
    box.exec();
}

void TForm1::showStatus(const QString& text) {
    StatusPanels[4]->setText(text);
}

EmulatorSettings TForm1::emulators() const {
    return {GetEmulatorPath(), GetDosEmulatorPath(), StartupFolder()};
}

void TForm1::runBegins() {
    ProgramLines = std::make_unique<ProgramOutput>(Memo1);
}

void TForm1::runOutput(const QByteArray& bytes) {
    if (ProgramLines)
        ProgramLines->add(bytes);
}

void TForm1::runEnded(const QString& closingLine) {
    if (ProgramLines)
        ProgramLines->finish(closingLine);
    ProgramLines.reset();
}
