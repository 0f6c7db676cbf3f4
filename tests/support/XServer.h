#pragma once

#include <QByteArray>
#include <QStandardPaths>

#include <csignal>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// A virtual X server of the suite's own (Xvfb), for windows that take keys as an X keyboard
// sends them. It is started with fork and exec rather than QProcess, so that a suite can start
// it before its application exists and connect that application to it. Without Xvfb and xdotool
// there is no server, and display() is empty: the suite skips with that reason.
class XServer {
public:
    explicit XServer(const char* screen) {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            return;
        int ready[2];
        if (pipe(ready) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            // The server writes its display number to its standard output; it closes other
            // descriptors as it starts.
            close(ready[0]);
            dup2(ready[1], STDOUT_FILENO);
            // A suite that aborts takes its server with it.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            // -noreset: the server stays up between clients, as the suite's xdotool calls are.
            execlp("Xvfb", "Xvfb", "-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp",
                   "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ready[1]);
        m_output = ready[0];
        // The server writes its display number and a line break once it takes connections (or
        // closes its output when it fails). Its output stays open while it runs: a write to a
        // closed pipe would end it.
        QByteArray number;
        char c = 0;
        while (m_pid > 0 && read(m_output, &c, 1) == 1 && c != '\n')
            number += c;
        if (c == '\n' && !number.isEmpty())
            m_display = ':' + number;
    }
    ~XServer() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_output >= 0)
            close(m_output);
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // ":N", or empty when there is no server.
    const QByteArray& display() const { return m_display; }

private:
    pid_t m_pid = -1;
    int m_output = -1;
    QByteArray m_display;
};
