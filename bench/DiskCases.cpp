/*
 * Times a boot from a hard disk of two programs, once through the window's run command and once by
 * hand with dd and a bare QEMU. The sources and a layout naming their sectors are put into a
 * folder and loaded, and an untimed run assembles them. RunPair then takes the samples of both
 * sides, the second booting the binaries left by that first run.
 */
#include "BareQemu.h"
#include "Bench.h"

#include "assembling/NasmInvocation.h"
#include "mainwindow/Unit1.h"
#include "running/RunPerspective.h"
#include "settings/Config.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStandardPaths>

namespace {

// dd as a student runs it; fails the bench when it fails.
void RunDd(const QStringList& arguments) {
    QProcess dd;
    // With the channels merged, the failure message also holds what dd wrote to its error output.
    dd.setProcessChannelMode(QProcess::MergedChannels);
    dd.start(QStringLiteral("dd"), arguments);
    if (!dd.waitForFinished(BootTimeoutMilliseconds) || dd.exitCode() != 0)
        Fail("dd failed: " + dd.readAll().toStdString());
}

} // namespace

void RunDiskCases(const BenchSetup& setup, TForm1& form, std::vector<Row>& rows) {
    const QString qemu = QStandardPaths::findExecutable(QStringLiteral("qemu-system-i386"));
    if (qemu.isEmpty())
        Fail("qemu-system-i386 is not on the PATH");
    const QDir folder(setup.path(QStringLiteral("disk")));
    folder.mkpath(QStringLiteral("."));
    const QDir fixtures(QStringLiteral(VEXLO_SOURCE_DIR "/tests/data/disks/hard"));
    for (const QString& name : {QStringLiteral("mbr.asm"), QStringLiteral("user.asm")}) {
        // QFile::copy does not overwrite, so a copy left by an earlier run has to go first; that
        // there may be none is no error.
        QFile::remove(folder.filePath(name));
        if (!QFile::copy(fixtures.filePath(name), folder.filePath(name)))
            Fail("cannot copy " + name.toStdString());
    }
    const QString layout = folder.filePath(QStringLiteral("c08.disk"));
    QFile text(layout);
    if (!text.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        text.write("disk = hard 60M\nsector 0 = mbr.asm\nsector 100 = user.asm\n") <= 0)
        Fail("cannot write the layout");
    // Closing flushes the buffered text, so that the form loads the whole layout.
    text.close();
    SetCompilerPath(setup.nasm.toStdString());
    form.DoLoadFile(layout, QString());
    const auto printed = [&] {
        return form.Memo1->toPlainText().contains(u"[程序] user program");
    };
    // The run button is enabled again once a run is over, and the next click has to wait for that.
    const auto ended = [&] {
        return form.RunStart->isEnabled();
    };
    // The floor boots the binaries that the first run assembled.
    form.RunStartClick();
    WaitFor(printed, "the user program's first line");
    WaitFor(ended, "the end of the run");
    const QString mbr = AssembledBinaryPath(folder.filePath(QStringLiteral("mbr.asm")));
    const QString user = AssembledBinaryPath(folder.filePath(QStringLiteral("user.asm")));

    Row first{"disks: 运行 on a 60 MB two-program hard disk to the first port E9h byte", "ms", 1.3};
    QemuSetup hardDisk;
    hardDisk.hardDisk = true;
    RunPair(
        setup.runs,
        [&] {
            QElapsedTimer timer;
            timer.start();
            form.RunStartClick();
            WaitFor(printed, "the user program's first line");
            // Taken before the wait for the end, so that shutting the run down is not counted.
            const double ms = Milliseconds(timer);
            WaitFor(ended, "the end of the run");
            return ms;
        },
        [&] {
            QElapsedTimer timer;
            timer.start();
            const auto byHand = [&](const QString& image) {
                const QString of = QStringLiteral("of=") + image;
                RunDd({QStringLiteral("if=") + mbr, of, QStringLiteral("conv=notrunc"),
                       QStringLiteral("status=none")});
                // dd counts in blocks of 512 bytes by default, so seek=100 puts the user program
                // at byte 51200, the layout's sector 100. Without notrunc dd would cut the image
                // at that point before writing.
                RunDd({QStringLiteral("if=") + user, of, QStringLiteral("seek=100"),
                       QStringLiteral("conv=notrunc"), QStringLiteral("status=none")});
                // Copies nothing, but without notrunc dd sets the file's length to the seek
                // position: 60 times 1048576, or 62914560 bytes. What the two programs wrote lies
                // below that and stays.
                RunDd({QStringLiteral("if=/dev/null"), of, QStringLiteral("bs=1M"),
                       QStringLiteral("seek=60"), QStringLiteral("status=none")});
            };
            // The timer is already running, so the three dd commands, called from the constructor,
            // count as well as QEMU's start.
            BareQemu bare(qemu, byHand, hardDisk);
            bare.waitForOutput('u');
            // The time is read before bare is destroyed, which keeps the killing of QEMU out of
            // the sample.
            return Milliseconds(timer);
        },
        first);
    rows.push_back(first);
    form.MenuItem13Click();
}
