#include "BareQemu.h"

#include "Measure.h"

#include "running/BootImage.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

void WaitFor(const std::function<bool()>& done, const char* what) {
    const QDeadlineTimer deadline(BootTimeoutMilliseconds);
    while (!done()) {
        if (deadline.hasExpired())
            Fail(std::string("timed out waiting for ") + what);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

BareQemu::BareQemu(const QString& qemu, const QString& program, QemuSetup setup)
    : BareQemu(
          qemu, [&program](const QString& image) { WriteFloppyImage(program, image); }, setup) {}

BareQemu::BareQemu(const QString& qemu, const std::function<void(const QString& image)>& writeImage,
                   QemuSetup setup) {
    setup.folder = m_folder.path();
    setup.image = m_folder.filePath(QStringLiteral("disk.img"));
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
    m_process.waitForFinished(BootTimeoutMilliseconds);
}

void BareQemu::waitForOutput(char byte) {
    QByteArray output;
    const QDeadlineTimer deadline(BootTimeoutMilliseconds);
    while (!output.contains(byte)) {
        const bool gone =
            !m_process.waitForReadyRead(100) && m_process.state() == QProcess::NotRunning;
        if (gone || deadline.hasExpired())
            Fail("bare QEMU printed no " + std::string(1, byte));
        output += m_process.readAllStandardOutput();
    }
}
