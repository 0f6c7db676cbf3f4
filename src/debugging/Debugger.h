#pragma once

#include "debugging/DebugSession.h"
#include "debugging/GdbRemoteClient.h"
#include "debugging/ListingMap.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class MemoryDock;
class OpenDocuments;
class RegistersDock;
class SourceEditor;

// The debugger as the window shows it: a session on the program that QEMU holds, the
// breakpoints taken from the open documents' margins, and at every stop the arrow and the
// caret on the line about to run (its file opened as navigation opens files), the registers
// and the memory. The window starts and ends QEMU; this talks to its debug stub.
class Debugger : public QObject {
    Q_OBJECT
public:
    Debugger(OpenDocuments& documents, RegistersDock& registers, MemoryDock& memory,
             QObject* parent = nullptr);
    ~Debugger() override;

    // The map of what NASM just made of source: the listing and the image beside it, and the
    // map file's text. Throws std::runtime_error naming the file that could not be read.
    static ListingMap LoadMap(const QString& source, const QByteArray& mapText);

    // Starts on the program held before its first instruction behind the stub's socket: runs
    // to the first breakpoint, or to the program's first instruction. False, with the reason,
    // when the stub cannot be reached.
    bool begin(const QString& socketPath, ListingMap map, QString* error);
    // The emulator is gone or going: the session ends, the marks and the views are cleared.
    void end();

    bool isActive() const { return m_session != nullptr; }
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
    // The file's path with its links resolved, asked of the file system once a session: every
    // command and every stop compares the open documents with the map's files.
    QString canonicalOf(const QString& path) const;
    void onStopped();
    void clearMarks();

    OpenDocuments& m_documents;
    RegistersDock& m_registers;
    MemoryDock& m_memory;
    GdbRemoteClient m_stub;
    std::unique_ptr<DebugSession> m_session;
    QString m_notice; // a breakpoint moved when the session began, told at its first stop
    mutable QHash<QString, QString> m_canonical;
};
