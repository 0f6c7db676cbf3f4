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

// NASM as a student runs it by hand, `nasm -f bin SOURCE -o BINARY`, waited for; the bench fails
// when it fails.
void AssembleByHand(const QString& nasm, const QString& source, const QString& binary);

// The least a floppy image takes: the program's bytes written into a new file, which is then
// set to the size of a 1.44 MB floppy (sparse beyond them). With system calls alone, nothing of
// VEXLO's.
void PadIntoImage(const QString& program, const QString& image);

// QEMU alone, with the options VEXLO gives it (those of `setup` besides the folder and the
// image), booting the program (padded by PadIntoImage) in a folder of its own.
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
