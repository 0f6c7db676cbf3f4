#pragma once

#include "debugging/BreakpointList.h"
#include "debugging/DataLabel.h"
#include "debugging/ListingMap.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class BreakpointModel;
class BreakpointsDock;
class DebugConsole;
class DebugConsoleDock;
class Debugger;
class DebuggerConsoleTarget;
class MarginBreakpoints;
class QPoint;
class SourceEditor;
struct DiskLayout;
class DescriptorTablesDock;
class PageTablesDock;
class ListingMap;
class MemoryDock;
class OpenDocuments;
class ProgramSet;
class QLabel;
class RegistersDock;
class QemuRun;
class RunHost;
class RunPerspective;
class QWidget;

// Debugging the active source: the launch (assembled, its programs planned, QEMU held before
// the first instruction with its debug stub, or for a DOS program DOSBox's debugger), the debugger
// on it, the 寄存器, 内存, 描述符表 and 页表 docks set on the debugger's models, the 调试命令
// console on the debugger and its dock, the machine-code
// margin and the status text of each stop. The window places the docks and the menu items and
// hands their commands on.
class DebugPerspective : public QObject {
    Q_OBJECT
public:
    // The host, the documents, the running side and the window must outlive this. The docks are
    // made when first asked for, as the window's children, hidden: the models they are set on
    // are there from the start, and a start that debugs nothing never pays for the views.
    DebugPerspective(RunHost& host, OpenDocuments& documents, RunPerspective& running,
                     QWidget* window);
    ~DebugPerspective() override;

    // Called once the docks are made, before they are handed out: the window places them.
    void setDocksMade(std::function<void()> made) { m_docksMade = std::move(made); }
    Debugger& debugger() const { return *m_debugger; }
    RegistersDock* registersDock();
    MemoryDock* memoryDock();
    DescriptorTablesDock* tablesDock();
    PageTablesDock* pagesDock();
    DebugConsoleDock* consoleDock();
    BreakpointsDock* breakpointsDock();
    BreakpointModel& breakpointModel() const { return *m_breakpointModel; }
    // The machine reset or shut down under the debugger and is held as it was: its registers and
    // memory can be read, but it cannot go on.
    bool machineHeld() const { return m_held; }
    // For the status bar: the processor's mode and CPL at a stop, empty otherwise.
    QLabel* modePanel() const { return m_modePanel; }

    // 调试: assembles the active source and starts debugging it. In a session whose source
    // has changed (重新调试), the session's source, and the session goes first.
    void debug();
    // 运行到光标处: told in the status bar when there is no code from the caret on.
    void runToCursor();
    // 切换断点 on the active editor's caret line.
    void toggleBreakpoint();
    // A document's editor, new or renamed: the 断点 dock follows its margin.
    void followMargins(SourceEditor* editor);
    // The editor's context menu opens at the point: whether the word there is a label of data
    // in a saved document, which 监视写入 and 监视读取 then watch. (A document never saved has
    // no file for the session to find the label in.)
    bool aimLabelWatch(SourceEditor* editor, const QPoint& at);
    // 监视写入, 监视读取: a watch on the label aimed at, shown in the 断点 dock.
    void watchLabel(Breakpoint::Access access);
    // 在 xchg bx, bx 处停下.
    void setStopAtXchg(bool stop);
    // 显示机器码: the margin after each assembly, or none.
    void setShowCode(bool shown);
    // After an assembly of source whose map NASM wrote: the machine code beside its lines,
    // while the margin is asked for.
    void showCode(const QString& source, const QByteArray& mapText);

signals:
    // The commands that can act have changed.
    void stateChanged();

private:
    // The programs of a disk layout in QEMU booting its disk: the boot sector at 7C00h, each
    // program the layout says the loader puts somewhere (`at`) there.
    void debugLayout(DiskLayout layout);
    // The debugger on QEMU held at its first instruction, with its docks.
    void startSession(QemuRun* machine, ProgramSet programs);
    // At a stop: the programs of the layout that have no `at`, looked for in the guest's RAM
    // and placed where they are found.
    void placeFound();
    void tellUnplaced();
    // A DOS program in DOSBox's debugger (emulator), where DOS loads it.
    void debugDos(const QString& emulator, const QString& source, const QString& binary,
                  const QByteArray& mapText);
    // The line of a table's entry, its file opened where it is not.
    void goToLine(const SourceLine& line);
    void showCodeOf(const ProgramSet& programs);
    // The text in the status bar, with the note that the listing is stale while it is.
    void showStatus(const QString& text);
    void activateSource();
    void makeDocks();

    RunHost& m_host;
    OpenDocuments& m_documents;
    RunPerspective& m_running;
    QWidget* m_window;
    std::function<void()> m_docksMade;
    Debugger* m_debugger;
    RegistersDock* m_registersDock = nullptr;
    MemoryDock* m_memoryDock = nullptr;
    DescriptorTablesDock* m_tablesDock = nullptr;
    PageTablesDock* m_pagesDock = nullptr;
    std::unique_ptr<DebuggerConsoleTarget> m_consoleTarget;
    DebugConsole* m_console;
    DebugConsoleDock* m_consoleDock = nullptr;
    BreakpointModel* m_breakpointModel;
    MarginBreakpoints* m_margins;
    BreakpointsDock* m_breakpointsDock = nullptr;
    QLabel* m_modePanel;
    bool m_held = false;
    // What QEMU said of the fault that holds the machine.
    QString m_heldReason;
    // The label the editor's context menu was last opened on, and its file.
    std::optional<DataLabel> m_aimedLabel;
    QString m_aimedFile;
    bool m_showCode = false;
    QString m_source; // assembled by the last 调试
    QString m_status; // the last text for the status bar, without the notes
    // Programs of a layout the session has no lines of, said with every status text.
    QString m_layoutNote;
    // The layout's programs without `at`: the source, NASM's map and the binary's bytes.
    struct Unplaced {
        QString written;
        QString source;
        QByteArray map;
        QByteArray image;
    };
    std::vector<Unplaced> m_unplaced;
    std::function<QByteArrayView()> m_guestRam; // the session's QEMU's RAM
};
