/*
 * Runs the debugger commands of the main window and fills the machine-code margin. A debug run
 * assembles the active document with NASM's map requested, turns the listing and that map into a
 * ListingMap, starts QEMU halted with its debug stub, and hands the stub's socket and the map to
 * Debug. The step, continue and pause commands then only forward to Debug, while showDebugState
 * derives which of them are enabled. The margin is filled from the same listing data whenever
 * 显示机器码 is checked.
 */
#include "mainwindow/Unit1.h"

#include "assembling/NasmInvocation.h"
#include "debugging/DebugMargins.h"
#include "debugging/Debugger.h"
#include "debugging/MemoryDock.h"
#include "debugging/RegistersDock.h"
#include "documents/DocumentList.h"
#include "platform/editor/SourceEditor.h"
#include "running/OriginProbe.h"
#include "running/QemuRun.h"

#include <QAction>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

namespace {

// The code margin's text for a line: its address and its first bytes.
QString CodeText(const PlacedBytes& first, std::uint32_t size, const std::string& bytes) {
    // A line with more than four bytes is cut: six bytes B8 00 13 BB 07 00 at 0x7c00 give "7C00
    // B80013BB…".
    constexpr std::size_t Shown = 4;
    QString text = QStringLiteral("%1 ").arg(first.linear, 4, 16, QLatin1Char('0')).toUpper();
    // Reserved space has no bytes to show, so its size stands in their place: 64 bytes reserved at
    // 0x7e00 give "7E00 (64)".
    if (first.reserved)
        return text + QStringLiteral("(%1)").arg(size);
    text += QByteArray::fromStdString(bytes.substr(0, Shown)).toHex().toUpper();
    if (size > Shown)
        text += QStringLiteral("…");
    return text;
}

} // namespace

// RunMenu and MainMenu1 must exist already: the items are appended to the first, and 视图 is
// inserted into the second in front of it.
void TForm1::buildDebugItems() {
    RunMenu->addSeparator();
    RunDebug = addMenuItem(RunMenu, "RunDebug", QStringLiteral("调试(&D)"), &TForm1::RunDebugClick);
    RunContinue =
        addMenuItem(RunMenu, "RunContinue", QStringLiteral("继续(&C)"), &TForm1::RunContinueClick);
    RunStepInto = addMenuItem(RunMenu, "RunStepInto", QStringLiteral("单步进入(&I)"),
                              &TForm1::RunStepIntoClick);
    RunStepOver = addMenuItem(RunMenu, "RunStepOver", QStringLiteral("单步跳过(&O)"),
                              &TForm1::RunStepOverClick);
    RunToCursor = addMenuItem(RunMenu, "RunToCursor", QStringLiteral("运行到光标处"),
                              &TForm1::RunToCursorClick);
    RunPause = addMenuItem(RunMenu, "RunPause", QStringLiteral("暂停(&P)"), &TForm1::RunPauseClick);
    RunMenu->addSeparator();
    RunToggleBreakpoint =
        addMenuItem(RunMenu, "RunToggleBreakpoint", QStringLiteral("切换断点(&B)"),
                    &TForm1::RunToggleBreakpointClick);
    RunShowCode = addMenuItem(RunMenu, "RunShowCode", QStringLiteral("显示机器码"),
                              &TForm1::RunShowCodeClick);
    RunShowCode->setCheckable(true);
    // 视图, just before 运行, holds the same action: checked in one menu, it is checked in the
    // other.
    auto* view = new QMenu(QStringLiteral("视图(&V)"), MainMenu1);
    view->setObjectName(QStringLiteral("ViewMenu"));
    MainMenu1->insertMenu(RunMenu->menuAction(), view);
    view->addAction(RunShowCode);
}

// Both docks start hidden; RunDebugClick shows them once a machine is running.
void TForm1::buildDebugDocks() {
    RegistersDock1 = new RegistersDock(this);
    MemoryDock1 = new MemoryDock(this);
    addDockWidget(Qt::RightDockWidgetArea, RegistersDock1);
    addDockWidget(Qt::RightDockWidgetArea, MemoryDock1);
    RegistersDock1->hide();
    MemoryDock1->hide();
}

void TForm1::showDebugState() {
    const bool stopped = Debug->isStopped();
    // A debug run needs what an ordinary run needs, so it follows RunStart and also asks for an
    // open document.
    RunDebug->setEnabled(RunStart->isEnabled() && PageControl1->count() > 0);
    RunContinue->setEnabled(stopped);
    RunStepInto->setEnabled(stopped);
    RunStepOver->setEnabled(stopped);
    RunToCursor->setEnabled(stopped && activeEditor());
    RunPause->setEnabled(Debug->isRunning());
    RunToggleBreakpoint->setEnabled(activeEditor() != nullptr);
}

// Each step depends on the one before, and a failed one ends the command. The OriginProbe that
// supplies the NASM arguments must also be the one read afterwards, since it gives both the origin
// and the map text.
void TForm1::RunDebugClick() {
    endProgram();
    OriginProbe origin;
    const QString source = assembleActive(origin.nasmArguments());
    // Empty when nothing was assembled, for instance after a cancelled save; assembleActive
    // handles its own messages, so none is added here.
    if (source.isEmpty())
        return;
    const auto notice = [this](const QString& text) {
        QMessageBox box(QMessageBox::Information, windowTitle(), text, QMessageBox::Ok, this);
        box.exec();
    };
    const QString binary = AssembledBinaryPath(source);
    if (!QFileInfo(binary).isFile())
        return;
    if (EngineForOrigin(origin.origin()) == RunEngine::DosProgram)
        return notice(
            QStringLiteral("只能调试在 QEMU 中引导的程序；%1 是 DOS 的 .COM 程序。").arg(binary));
    ListingMap map = Debugger::LoadMap(source, origin.mapText());
    showMachineCode(source, origin.mapText());
    // Without a single piece of code in the map, no address could be matched to a source line, so
    // no machine is started.
    if (map.empty())
        return notice(QStringLiteral("NASM 的列表文件里没有 %1 的代码。").arg(source));

    QemuSetup setup;
    // The machine waits at its start, so that the debugger can connect before the program has run
    // past the first lines.
    setup.startStopped = true;
    setup.debugStub = true;
    std::unique_ptr<QemuRun> machine = startQemu(binary, setup);
    if (!machine)
        return;
    // Read before the move below, which leaves machine null.
    const QString socket = machine->gdbSocketPath();
    adoptProgram(std::move(machine));
    RegistersDock1->show();
    MemoryDock1->show();
    QString error;
    if (!Debug->begin(socket, std::move(map), &error)) {
        // The machine is ended before the message opens; otherwise it would stay behind, halted,
        // with no debugger to resume it.
        endProgram();
        notice(error);
    }
}

void TForm1::RunContinueClick() {
    Debug->resume();
}

void TForm1::RunStepIntoClick() {
    Debug->stepInto();
}

void TForm1::RunStepOverClick() {
    Debug->stepOver();
}

void TForm1::RunToCursorClick() {
    if (!Debug->runToCursor())
        StatusPanels[4]->setText(QStringLiteral("光标所在行及其后没有代码。"));
}

void TForm1::RunPauseClick() {
    Debug->pause();
}

void TForm1::RunToggleBreakpointClick() {
    if (SourceEditor* editor = activeEditor()) {
        int line = 0;
        int column = 0;
        editor->getCursorPosition(&line, &column);
        DebugMargins::ToggleBreakpoint(editor, line);
    }
}

// Unchecking clears the margin of every open document at once. Checking draws nothing here: the
// margin is filled by showMachineCode, after the next assembly.
void TForm1::RunShowCodeClick() {
    if (!RunShowCode->isChecked())
        for (const OpenDocuments::Document& doc : Tabs->documents())
            DebugMargins::HideCode(doc.editor);
}

// Works in two passes: the pieces of the listing are gathered per file and line, then each open
// document gets the lines of its own file. One assembly can thus fill several tabs, such as a
// source and a file it includes.
void TForm1::showMachineCode(const QString& source, const QByteArray& mapText) {
    if (!RunShowCode->isChecked())
        return;
    // Must outlive codeOfFile, whose entries point at the pieces held here.
    const ListingMap map = Debugger::LoadMap(source, mapText);
    // Each line's pieces follow one another in the listing: the first gives the address.
    struct Code {
        const PlacedBytes* first;
        std::uint32_t size;
        std::string bytes;
    };
    QHash<QString, std::vector<std::pair<int, Code>>> codeOfFile; // by canonical path
    // Remembers the canonical path of each name in the listing, so the file system is asked once
    // per name and not once per piece.
    QHash<QString, QString> canonical;
    for (const PlacedBytes& piece : map.pieces()) {
        const QString file = QString::fromStdString(piece.source.file.string());
        auto known = canonical.find(file);
        if (known == canonical.end())
            known = canonical.insert(file, QFileInfo(file).canonicalFilePath());
        auto& lines = codeOfFile[*known];
        if (!lines.empty() && lines.back().second.first->source == piece.source) {
            lines.back().second.size += piece.size;
            lines.back().second.bytes += piece.bytes;
        } else {
            // The listing counts lines from 1, the editor from 0.
            lines.push_back({piece.source.line - 1, {&piece, piece.size, piece.bytes}});
        }
    }
    for (const OpenDocuments::Document& doc : Tabs->documents()) {
        const auto found = codeOfFile.constFind(QFileInfo(doc.fileName).canonicalFilePath());
        // The check for an empty name is needed because canonicalFilePath() is also empty for a
        // file that does not exist, so an unnamed document could otherwise match such an entry. A
        // document without code in this listing has its margin hidden, so that it does not go on
        // showing bytes of an earlier assembly.
        if (doc.fileName.isEmpty() || found == codeOfFile.constEnd()) {
            DebugMargins::HideCode(doc.editor);
            continue;
        }
        std::vector<std::pair<int, QString>> texts;
        for (const auto& [line, code] : *found)
            texts.emplace_back(line, CodeText(*code.first, code.size, code.bytes));
        DebugMargins::ShowCode(doc.editor, texts);
    }
}
