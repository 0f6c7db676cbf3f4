#pragma once

#include "running/QemuCommand.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <functional>

// Any boot under the heaviest load; a run that takes longer has failed.
constexpr int BootTimeoutMilliseconds = 120000;

// Lets the event loop run until done() holds; the bench fails after BootTimeoutMilliseconds.
void WaitFor(const std::function<bool()>& done, const char* what);

// QEMU alone, with the options VEXLO gives it (those of `setup` besides the folder and the
// image), booting the program in a folder of its own.
class BareQemu {
public:
    BareQemu(const QString& qemu, const QString& program, QemuSetup setup = {});
    // Boots the image that writeImage writes at the path it is given.
    BareQemu(const QString& qemu, const std::function<void(const QString& image)>& writeImage,
             QemuSetup setup);
    ~BareQemu();
    void waitForOutput(char byte);
    qint64 processId() const { return m_process.processId(); }
    QString gdbSocketPath() const { return m_folder.filePath(GdbSocketName); }
    QString monitorSocketPath() const { return m_folder.filePath(MonitorSocketName); }

private:
    QTemporaryDir m_folder;
    QProcess m_process;
};
