#pragma once

#include <QProcess>
#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

// DOSBox's debugger stopped answering, or DOSBox is gone; the message says which and why.
class DosBoxError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The debugger of a DOSBox built with one, driven through its standard input: its keys as a
// terminal sends them, its commands as lines. It says nothing back: what it is asked to log or
// dump lands in files in its working folder, the private folder of the run, named as DOSBox
// names them. Keys sent while the program runs wait until it stops again.
class DosBoxConsole {
public:
    // How long DOSBox may take to start and reach the program's first instruction, and to
    // answer a command while the program is stopped.
    static constexpr int StartTimeoutMs = 15000;
    static constexpr int ReplyTimeoutMs = 5000;

    // The DOSBox that process runs, with folder as its working folder.
    DosBoxConsole(QProcess& process, QString folder);

    // F11: one instruction. F10: over a call, an int, a loop or a rep. F5: run.
    void stepInstruction() { send("\x1b[23~"); }
    void stepOverInstruction() { send("\x1b[21~"); }
    void run() { send("\x1b[15~"); }
    // A command line (BP 01DD:0108, BPDEL *). Never after an Escape of its own: the console
    // takes Escape and the letter after it as one key, and the line is lost.
    void command(const QByteArray& line);

    // Asks for the processor's state at the next stop (now, when it is stopped).
    void requestState();
    // The state's line once DOSBox has written it whole, removed to make way for the next;
    // none before.
    std::optional<std::string> takeState();
    // The state's line at this stop: waits for it at most timeoutMs. Throws DosBoxError.
    std::string waitState(int timeoutMs);
    // size bytes from segment:offset (a 32-bit offset: segment 0 takes a linear address).
    // Throws DosBoxError.
    std::string readMemory(std::uint16_t segment, std::uint32_t offset, std::uint32_t size);

    bool isRunning() const { return m_process.state() == QProcess::Running; }
    QString folder() const { return m_folder; }

private:
    void send(const QByteArray& bytes);
    // Waits for ready() until the deadline; throws DosBoxError naming what was awaited.
    template <typename Ready> void waitFor(int timeoutMs, const QString& awaited, Ready ready);

    QProcess& m_process;
    QString m_folder;
};
