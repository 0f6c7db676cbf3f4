#pragma once

#include <QProcess>
#include <QString>
#include <QThread>

#include <functional>

#include <csignal>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

// A second user of this machine, added for one test and removed after it: what a user who is
// not root, or another user who shares the machine, can and cannot do. Only root can add one;
// why() says why there is none otherwise.
class OtherUser {
public:
    OtherUser() {
        if (::geteuid() != 0) {
            m_why = QStringLiteral("only root can add a second user");
            return;
        }
        static int count = 0;
        m_name = QStringLiteral("vexlot%1x%2").arg(::getpid()).arg(++count);
        // Suites running side by side may hold the password file's lock for a moment.
        for (int attempt = 0; attempt < 50 && !m_created; ++attempt) {
            const int code =
                Run(QStringLiteral("useradd"),
                    {QStringLiteral("--system"), QStringLiteral("--no-create-home"),
                     QStringLiteral("--shell"), QStringLiteral("/usr/sbin/nologin"), m_name});
            m_created = code == 0;
            if (code != 1 && code != 10 && !m_created)
                break;
            if (!m_created)
                QThread::msleep(100);
        }
        const passwd* entry = m_created ? ::getpwnam(m_name.toLocal8Bit().constData()) : nullptr;
        if (!entry) {
            m_why = QStringLiteral("useradd could not add %1").arg(m_name);
            return;
        }
        m_uid = entry->pw_uid;
        m_gid = entry->pw_gid;
    }
    ~OtherUser() {
        for (int attempt = 0; m_created && attempt < 50; ++attempt) {
            const int code = Run(QStringLiteral("userdel"), {m_name});
            if (code != 1 && code != 10)
                break;
            QThread::msleep(100);
        }
    }
    OtherUser(const OtherUser&) = delete;
    OtherUser& operator=(const OtherUser&) = delete;

    bool exists() const { return m_why.isEmpty(); }
    const QString& why() const { return m_why; }
    uid_t uid() const { return m_uid; }
    gid_t gid() const { return m_gid; }

    // Runs the job in a child process that is this user, and gives its exit code (-1 when it
    // ended otherwise, or was still running after the time given and was killed). The job runs
    // in a copy of this process: only plain system and file calls are safe there.
    int run(const std::function<int()>& job, int milliseconds = 30000) const {
        return end(start(job), milliseconds);
    }

    // Starts the job in a child process that is this user and leaves it running; end() waits
    // for it, or kills it when it has not ended in time.
    pid_t start(const std::function<int()>& job) const {
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(m_gid) != 0 || ::setuid(m_uid) != 0)
                ::_exit(126);
            ::_exit(job());
        }
        return child;
    }
    static int end(pid_t child, int milliseconds) {
        if (child < 0)
            return -1;
        int status = 0;
        for (int waited = 0; ::waitpid(child, &status, WNOHANG) == 0; waited += 10) {
            if (waited >= milliseconds) {
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
                return -1;
            }
            QThread::msleep(10);
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    static int Run(const QString& program, const QStringList& arguments) {
        QProcess process;
        process.start(program, arguments);
        if (!process.waitForFinished(30000)) {
            process.kill();
            process.waitForFinished(5000);
            return -1;
        }
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    QString m_name;
    QString m_why;
    bool m_created = false;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
};
