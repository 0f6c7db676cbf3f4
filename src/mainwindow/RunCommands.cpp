#include "mainwindow/Unit1.h"

#include "assembling/NasmInvocation.h"
#include "debugging/DebugPerspective.h"
#include "debugging/DescriptorTablesDock.h"
#include "debugging/MemoryDock.h"
#include "debugging/PageTablesDock.h"
#include "debugging/RegistersDock.h"
#include "mainwindow/ProgramOutput.h"
#include "running/RunPerspective.h"
#include "running/ScreenView.h"
#include "settings/Config.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDockWidget>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QTabWidget>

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
}

void TForm1::placeRunDocks() {
    Running->screenPanel()->keepShortcuts({RunStart->shortcut(), RunStop->shortcut()});
    Running->screenPanel()->contextMenu()->addAction(RunCopyScreen);
    addDockWidget(Qt::RightDockWidgetArea, Running->screenDock());
    addDockWidget(Qt::RightDockWidgetArea, Debugging->registersDock());
    addDockWidget(Qt::RightDockWidgetArea, Debugging->memoryDock());
    addDockWidget(Qt::RightDockWidgetArea, Debugging->tablesDock());
    addDockWidget(Qt::RightDockWidgetArea, Debugging->pagesDock());
    // The tables share the memory dock's place: they are looked up now and then, not watched.
    tabifyDockWidget(Debugging->memoryDock(), Debugging->tablesDock());
    tabifyDockWidget(Debugging->tablesDock(), Debugging->pagesDock());
    // Closed, the tables come back from 视图.
    if (auto* view = MainMenu1->findChild<QMenu*>(QStringLiteral("ViewMenu"))) {
        view->addAction(Debugging->tablesDock()->toggleViewAction());
        view->addAction(Debugging->pagesDock()->toggleViewAction());
    }
    StatusBar1->addPermanentWidget(Debugging->modePanel());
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
