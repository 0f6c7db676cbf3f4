#pragma once

#include "debugging/ConsoleCommand.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

class ConsoleTarget;

// The 调试命令 console without its widgets: a line runs as the course books' debugger runs it,
// and what it prints is told by output(). The commands that run the machine (c, s, n) are told
// of at the stop they end with, s n once after its last step; a stop of any other cause is not
// the console's to tell.
class DebugConsole : public QObject {
    Q_OBJECT
public:
    // The target must outlive the console.
    explicit DebugConsole(ConsoleTarget& target, QObject* parent = nullptr);

    // Runs the line; an empty line runs the last command again, as the books' debugger does.
    void run(const QString& line);
    // The machine has stopped.
    void stopped();
    // The session has ended.
    void ended();
    // A command of the console runs the machine and is told of at its stop.
    bool waiting() const { return m_pending.has_value(); }

signals:
    // A line run, numbered from 1, before its output.
    void echoed(int number, const QString& line);
    void output(const QString& text);

private:
    void execute(const ConsoleCommand& command);
    // Why the command cannot act on the machine now: no session, or it runs; empty when it can.
    QString notStopped() const;
    QString breakpoint(const ConsoleCommand& command);
    QString numbered(const ConsoleCommand& command);
    QString table(const ConsoleCommand& command);
    QString examine(const ConsoleCommand& command);
    QString disassemble(const ConsoleCommand& command);
    QString page(const ConsoleCommand& command);
    QString setMemory(const ConsoleCommand& command);
    QString setRegister(const ConsoleCommand& command);
    // Where the machine is: the books' line, then the source line about to run.
    QString stopText();
    // "steps.asm 第 5 行：mov ax, 21", or empty outside the programs.
    QString sourceText(std::uint32_t linear);
    void stepAgain();

    ConsoleTarget& m_target;
    QString m_last;
    int m_number = 0;
    struct Pending {
        int stepsLeft = 0; // s n: the steps still to take after the one running
    };
    std::optional<Pending> m_pending;
    // The source files' lines, read once a session.
    QHash<QString, QStringList> m_sources;
};
