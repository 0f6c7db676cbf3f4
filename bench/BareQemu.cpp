/*
 * Runs NASM and QEMU as separate processes, so that the bench has something to compare the
 * program's own runs with. A BareQemu writes its disk image into a temporary folder and boots it;
 * the caller then waits for a byte of output or connects to a socket in that folder. Steps that go
 * wrong end in Fail instead of a returned status.
 */
#include "BareQemu.h"

#include "Measure.h"

#include "running/BootImage.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

void WaitFor(const std::function<bool()>& done, const char* what) {
    const QDeadlineTimer deadline(BootTimeoutMilliseconds);
    // The loop sleeps until something happens, as the program's own does: a loop that spun
    // would take a core from the emulator it waits for. The timer wakes it to see the deadline.
    QTimer wake;
    wake.start(100);
    // done() is asked before the deadline, so a condition that already holds returns without
    // handling any event.
    while (!done()) {
        if (deadline.hasExpired())
            Fail(std::string("timed out waiting for ") + what);
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

void AssembleByHand(const QString& nasm, const QString& source, const QString& binary) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(
        nasm, {QStringLiteral("-f"), QStringLiteral("bin"), source, QStringLiteral("-o"), binary});
    // A false wait covers a NASM that never started as well as one that ran too long.
    if (!process.waitForFinished(BootTimeoutMilliseconds) ||
        process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        Fail("NASM failed on " + source.toStdString() + ": " + process.readAll().toStdString());
}

void PadIntoImage(const QString& program, const QString& image) {
    const int in = ::open(QFile::encodeName(program).constData(), O_RDONLY | O_CLOEXEC);
    // O_EXCL refuses an image that already exists, so no older bytes can be left in it.
    const int out =
        ::open(QFile::encodeName(image).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    bool copied = in >= 0 && out >= 0;
    char bytes[64 * 1024];
    // Starting at 1 lets the loop in. At the end of the program read gives 0, the empty write
    // matches it, and copied stays true; a short write counts as a failure.
    for (ssize_t read = 1; copied && read > 0;) {
        read = ::read(in, bytes, sizeof bytes);
        copied = read >= 0 && ::write(out, bytes, static_cast<std::size_t>(read)) == read;
    }
    copied = copied && ::ftruncate(out, FloppyImageBytes) == 0;
    for (const int file : {in, out})
        if (file >= 0)
            ::close(file);
    if (!copied)
        Fail("cannot pad " + program.toStdString() + " into " + image.toStdString());
}

BareQemu::BareQemu(const QString& qemu, const QString& program, QemuSetup setup)
    : BareQemu(
          qemu, [&program](const QString& image) { PadIntoImage(program, image); }, setup) {}

BareQemu::BareQemu(const QString& qemu, const std::function<void(const QString& image)>& writeImage,
                   QemuSetup setup) {
    setup.folder = m_folder.path();
    setup.image = m_folder.filePath(QStringLiteral("disk.img"));
    // The image has to be complete before QEMU starts, since its arguments name this path.
    writeImage(setup.image);
    m_process.setProgram(qemu);
    m_process.setArguments(QemuArguments(setup));
    m_process.setStandardInputFile(QProcess::nullDevice());
    m_process.start(QIODevice::ReadOnly);
    if (!m_process.waitForStarted(BootTimeoutMilliseconds))
        Fail("QEMU did not start");
}

BareQemu::~BareQemu() {
    m_process.kill();
    // Waiting here lets QEMU end before m_folder, destroyed after this body, removes the directory
    // it works in.
    m_process.waitForFinished(BootTimeoutMilliseconds);
}

void BareQemu::waitForOutput(char byte) {
    QByteArray output;
    const QDeadlineTimer deadline(BootTimeoutMilliseconds);
    while (!output.contains(byte)) {
        // A false wait may only mean 100 quiet milliseconds; the state tells that from a QEMU that
        // has ended.
        const bool gone =
            !m_process.waitForReadyRead(100) && m_process.state() == QProcess::NotRunning;
        if (gone || deadline.hasExpired())
            Fail("bare QEMU printed no " + std::string(1, byte));
        output += m_process.readAllStandardOutput();
    }
}
