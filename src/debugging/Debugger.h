#pragma once

#include "debugging/CanonicalPaths.h"
#include "debugging/DebugEngine.h"
#include "debugging/GdbRemoteClient.h"
#include "debugging/MemorySource.h"
#include "debugging/ProgramSet.h"
#include "debugging/QemuMonitor.h"
#include "debugging/RegisterModel.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>

class OpenDocuments;
class SourceEditor;

// The debugger over the open documents: an engine on the programs that QEMU holds, the
// breakpoints taken from the documents' margins, and at every stop the arrow and the caret on
// the line about to run (its file opened as navigation opens files); the registers and the
// memory as models for the views. The launch starts and ends QEMU; this talks to its stub.
class Debugger : public QObject {
    Q_OBJECT
public:
    explicit Debugger(OpenDocuments& documents, QObject* parent = nullptr);
    ~Debugger() override;

    RegisterModel& registers() { return m_registers; }
    MemorySource& memory() { return m_memory; }
    // The session's engine; nullptr without one.
    const DebugEngine* engine() const { return m_engine.get(); }

    // Starts on the programs held before the first instruction behind the stub's socket, with
    // the machine protocol's on monitorPath: runs to the first breakpoint, or to the first
    // program's first instruction. False, with the reason, when either cannot be reached.
    bool begin(const QString& socketPath, const QString& monitorPath, ProgramSet programs,
               QString* error);
    // The emulator is gone or going: the session ends, the marks and the views are cleared.
    void end();

    // Whether xchg bx, bx stops the program like a breakpoint (from the next command on).
    void setStopAtMagic(bool stop) { m_stopAtMagic = stop; }

    bool isActive() const { return m_engine != nullptr; }
    bool isStopped() const;
    bool isRunning() const;

    void resume();
    void stepInto();
    void stepOver();
    void pause();
    // To the line of the active editor's caret (or the next one with code); false when there
    // is none.
    bool runToCursor();

signals:
    // Running, stopped or ended: the commands that can act have changed.
    void stateChanged();
    // For the status bar: where the machine stopped when it is not in the program, a
    // breakpoint moved, or the empty text to clear it.
    void message(const QString& text);
    // The session failed (the stub went silent, QEMU died) and has ended.
    void failed(const QString& reason);

private:
    // The linear addresses of the breakpoints in the open documents' margins. Those on lines
    // without code move to the next line with code when `move` is set.
    std::set<std::uint32_t> breakpoints(bool move);
    // The map's own path for an open document's file, or none when the map has no bytes of it.
    std::optional<std::filesystem::path> mapPathOf(const QString& fileName) const;
    SourceEditor* editorOf(const std::filesystem::path& file, bool open);
    void onStopped();
    // A step begins: what it steps over is noted, to be told of if the step takes long.
    void watchStep();
    void onStepLong();
    void clearMarks();

    OpenDocuments& m_documents;
    RegisterModel m_registers;
    MemorySource m_memory;
    GdbRemoteClient m_stub;
    QemuMonitor m_monitor;
    std::unique_ptr<DebugEngine> m_engine;
    QString m_notice; // a breakpoint moved when the session began, told at its first stop
    mutable CanonicalPaths m_canonical; // for a session
    // How long a step may run before the status bar says what it waits on.
    static constexpr int StepWaitMs = 700;
    QTimer m_stepWatch;
    std::optional<int> m_steppedInt; // the vector of the int the step began on
    bool m_stopAtMagic = true;
};
