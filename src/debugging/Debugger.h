#pragma once

#include "debugging/BreakpointList.h"
#include "debugging/BreakpointSession.h"
#include "debugging/CanonicalPaths.h"
#include "debugging/DebugEngine.h"
#include "debugging/GdbRemoteClient.h"
#include "debugging/LineBreakpoint.h"
#include "debugging/MemorySource.h"
#include "debugging/ProgramSet.h"
#include "debugging/QemuMonitor.h"
#include "debugging/RegisterModel.h"
#include "debugging/SessionSources.h"
#include "debugging/StopHistory.h"
#include "documents/OpenDocuments.h"

#include <QFile>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

class SourceEditor;

// The debugger over the open documents: an engine on the programs that QEMU holds, the
// breakpoints taken from the documents' margins, and at every stop the arrow and the caret on
// the line about to run (its file opened as navigation opens files); the registers and the
// memory as models for the views. The launch starts and ends QEMU; this talks to its stub.
// The documents may be edited under a session: lines are then placed through the edit on the
// listing NASM made, and a line edited since has no bytes in the machine.
class Debugger : public QObject {
    Q_OBJECT
public:
    explicit Debugger(OpenDocuments& documents, QObject* parent = nullptr);
    ~Debugger() override;

    RegisterModel& registers() { return m_registers; }
    MemorySource& memory() { return m_memory; }
    // The breakpoints beyond the margins', kept across sessions.
    BreakpointList& breakpointList() { return m_breakpointList; }
    // A program of the session found in memory at this stop: its lines and breakpoints from
    // now on, the arrow where it is about to run.
    void placeProgram(LoadedProgram program);
    // The session's engine; nullptr without one.
    const DebugEngine* engine() const { return m_engine.get(); }
    DebugEngine* engine() { return m_engine.get(); }

    // Starts on the programs held before the first instruction behind the stub's socket, with
    // the machine protocol's on monitorPath: runs to the first breakpoint, or to the first
    // program's first instruction. False, with the reason, when either cannot be reached.
    bool begin(const QString& socketPath, const QString& monitorPath, ProgramSet programs,
               QString* error);
    // Starts on an engine that holds its programs before their first instruction, as above.
    void begin(std::unique_ptr<DebugEngine> engine);
    // The emulator is gone or going: the session ends, the marks and the views are cleared.
    void end();

    // The file the run maps the guest's RAM from (MemorySource's guest RAM), for where it has
    // holes: the pages there are not compared at each stop. Kept across sessions.
    void setGuestRamFile(const QString& path) { m_ramFile.setFileName(path); }

    // Whether xchg bx, bx stops the program like a breakpoint (from the next command on).
    void setStopAtMagic(bool stop) { m_stopAtMagic = stop; }

    bool isActive() const { return m_engine != nullptr; }
    // A source of the session has changed since it was assembled: the machine runs the old one.
    bool isStale() const { return m_engine && m_sources.stale(); }
    // The documents of the session that have changed since it was assembled.
    std::vector<SourceEditor*> changedSources() const { return m_sources.changed(); }
    bool isStopped() const;
    bool isRunning() const;

    void resume();
    void stepInto();
    void stepOver();
    void pause();
    // The stops kept before this one, that 单步后退 can go back to.
    int stopsBehind() const { return isStopped() ? m_history.size() - 1 : 0; }
    // 单步后退: back to the stop before this one. 运行回到上一断点: back to the last earlier stop
    // at a breakpoint, or to the first kept one. The memory and the registers as they were there
    // are written back into the machine; told in message().
    void stepBack();
    void backToBreakpoint();
    // To the line of the active editor's caret (or the next one with code): the reason it
    // cannot, or empty when it runs.
    QString runToCursor();
    // The breakpoints in the open documents' margins, each with the linear addresses of its
    // line's bytes (or of the line with code it stands for) in the session.
    std::vector<LineBreakpoint> lineBreakpoints();
    // The stopped machine was changed in place (a register or memory written): the registers,
    // the memory views and the arrow show it as it is now.
    void machineChanged();

signals:
    // Running, stopped or ended: the commands that can act have changed.
    void stateChanged();
    // For the status bar: where the machine stopped when it is not in the program, that the
    // line about to run was edited since, a breakpoint moved or taken away, or the empty text
    // to clear it.
    void message(const QString& text);
    // The session failed (the stub went silent, QEMU died) and has ended.
    void failed(const QString& reason);
    // isStale() has changed.
    void staleChanged();

private:
    // The linear addresses of the breakpoints in the open documents' margins. Those on lines
    // without code move to the next line with code (an %include line's to the first one the
    // file brings in) when `move` is set; those after all code are taken away.
    std::set<std::uint32_t> breakpoints(bool move);
    // The margins' breakpoints and the list's given to the engine, before a command.
    void applyBreakpoints(bool move);
    // Moves the breakpoint on the editor's 0-based line to the code's line, in its file.
    void moveBreakpoint(SourceEditor* editor, int line, const SourceLine& code);
    // The line with the bytes a breakpoint on the line stands for.
    std::optional<SourceLine> codeFor(const SourceLine& line) const;
    // The map's own path for an open document's file, or none when the map has no bytes of it.
    std::optional<std::filesystem::path> mapPathOf(const QString& fileName) const;
    SourceEditor* editorOf(const std::filesystem::path& file, bool open);
    // The listing's line that the editor's line still is, its file followed from now on.
    std::optional<SourceLine> listingLineOf(const OpenDocuments::Document& doc, int line);
    void onStopped();
    // The stop's machine and the memory watched, kept for going back to. `screenAsBefore`: the
    // text screen cannot have changed since the stop before.
    void recordStop(bool screenAsBefore);
    // The guest's RAM and the text screen's first page as they are now, the screen read into
    // m_screen unless it is as m_screen holds it; none without the guest's RAM.
    std::vector<StopHistory::Area> watchedMemory(bool screenAsBefore);
    // The machine back `steps` stops, told with how far back it is.
    void goBack(int steps);
    // The stop shown: the registers (changed since `before` in bold), the memory, the arrow,
    // and in the status bar `told`, or where none, a breakpoint moved since.
    void showStop(const MachineState& before, const QString& told);
    // A step begins: what it steps over is noted, to be told of if the step takes long. The
    // instruction's bytes, empty where they could not be read.
    std::string watchStep();
    void onStepLong();
    // The arrow on the line about to run, where that line still is; false when it is not. At a
    // stop its file is opened when it is not open, and it gets the caret.
    bool showArrow(bool stop);
    void clearMarks();

    OpenDocuments& m_documents;
    RegisterModel m_registers;
    MemorySource m_memory;
    BreakpointList m_breakpointList;
    GdbRemoteClient m_stub;
    QemuMonitor m_monitor;
    std::unique_ptr<DebugEngine> m_engine;
    std::unique_ptr<BreakpointSession> m_listed; // the list's breakpoints in m_engine
    QString m_listNote; // what of the list could not be placed, told at the next stop
    // The program's first instruction, run to before the list is placed.
    std::optional<std::uint32_t> m_startingAt;
    SessionSources m_sources;
    bool m_stale = false; // as last told
    QString m_notice;     // a breakpoint moved or taken away, told at the next stop in the program
    mutable CanonicalPaths m_canonical; // for a session
    // How long a step may run before the status bar says what it waits on.
    static constexpr int StepWaitMs = 700;
    QTimer m_stepWatch;
    std::optional<int> m_steppedInt; // the vector of the int the step began on
    bool m_stopAtMagic = true;
    StopHistory m_history;
    QFile m_ramFile; // opened at the session's first stop with the RAM mapped
    // The text screen's page as the machine holds it at the last stop kept, for the history's
    // areas; empty where that is not known.
    std::string m_screen;
    // A 单步进入 under way: the machine and the instruction's bytes before it. Its stop needs
    // no new read of the screen where the instruction cannot have written memory: the read is
    // six round trips of the stub, as long as all the others of a step together.
    struct SteppedInstruction {
        MachineState before;
        std::string bytes;
    };
    std::optional<SteppedInstruction> m_stepping;
    int m_behind = 0; // stops gone back since the last stop the machine ran to
};
