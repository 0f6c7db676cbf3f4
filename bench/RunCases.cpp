#include "BareQemu.h"
#include "Bench.h"

#include "assembling/NasmInvocation.h"
#include "mainwindow/Unit1.h"
#include "running/QemuRun.h"
#include "running/RunPerspective.h"
#include "settings/Config.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// The window over which the CPU of an idle program's run is taken.
constexpr int IdleMilliseconds = 5000;

// Lets the event loop run for the given time, sleeping while nothing happens.
void Idle(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// CPU seconds (user and system) of this process, or of another by its id.
double OwnCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double CpuSeconds(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        Fail("cannot read the CPU time of process " + std::to_string(pid));
    const QByteArray fields = stat.readAll();
    // After the name in parentheses: utime and stime are the 12th and 13th fields.
    const QList<QByteArray> after = fields.mid(fields.lastIndexOf(')') + 2).split(' ');
    return static_cast<double>(after.value(11).toLongLong() + after.value(12).toLongLong()) /
           static_cast<double>(sysconf(_SC_CLK_TCK));
}

} // namespace

void RunProgramCases(const BenchSetup& setup, TForm1& form, std::vector<Row>& rows) {
    const QString qemu = QStandardPaths::findExecutable(QStringLiteral("qemu-system-i386"));
    if (qemu.isEmpty())
        Fail("qemu-system-i386 is not on the PATH");
    const QString source = setup.path(QStringLiteral("idle.asm"));
    QFile::remove(source);
    if (!QFile::copy(QStringLiteral(VEXLO_SOURCE_DIR "/tests/data/running/idle.asm"), source))
        Fail("cannot copy the idle boot sector");
    SetCompilerPath(setup.nasm.toStdString());
    form.DoLoadFile(source, QString());
    // The floor may come first: it boots what 编译源文件 writes.
    form.MenuItem5Click();
    const QString binary = AssembledBinaryPath(source);
    if (!QFile::exists(binary))
        Fail("NASM wrote no " + binary.toStdString());
    const auto printed = [&] {
        return form.Memo1->toPlainText().contains(u"[程序] *");
    };
    const auto ended = [&] {
        return form.RunStart->isEnabled();
    };

    // The floor is what a student's own loop does after an edit: NASM run by hand, the binary
    // padded into an image, QEMU started alone with the same options, its output read for the
    // byte. It writes a binary of its own, beside the one 运行 writes.
    const QString byHand = setup.path(QStringLiteral("idle-by-hand.bin"));
    Row first{"run: 运行 to the first port E9h byte in the panel (floor: NASM, padding, QEMU by "
              "hand)",
              "ms", 1.05};
    RunPair(
        setup.runs,
        [&] {
            QElapsedTimer timer;
            timer.start();
            form.RunStartClick();
            WaitFor(printed, "the program's first line");
            const double ms = Milliseconds(timer);
            form.RunStopClick();
            WaitFor(ended, "the end of the run");
            return ms;
        },
        [&] {
            QElapsedTimer timer;
            timer.start();
            AssembleByHand(setup.nasm, source, byHand);
            BareQemu bare(qemu, byHand);
            bare.waitForOutput('*');
            return Milliseconds(timer);
        },
        first);
    rows.push_back(first);

    // The screen read ten times a second while the program idles in hlt: this process's CPU and
    // what QEMU spends beyond its own idling, which bare QEMU measures in the floor column.
    Row idle{"run: screen refresh while the program idles in hlt, % of one core (ours: VEXLO "
             "and QEMU's part beyond the floor; floor: QEMU alone)",
             "%", 5.0, false};
    RunPair(
        setup.runs,
        [&] {
            form.RunStartClick();
            WaitFor(printed, "the program's first line");
            auto* run = qobject_cast<QemuRun*>(form.Running->program());
            if (!run)
                Fail("no QEMU run");
            WaitFor([&] { return run->textScreen().has_value(); }, "the first screen");
            const double ownBefore = OwnCpuSeconds();
            const double qemuBefore = CpuSeconds(run->processId());
            Idle(IdleMilliseconds);
            const double own = OwnCpuSeconds() - ownBefore;
            const double qemuCpu = CpuSeconds(run->processId()) - qemuBefore;
            std::fprintf(stderr, "  CPU seconds in %d ms: VEXLO %.2f, QEMU %.2f\n",
                         IdleMilliseconds, own, qemuCpu);
            form.RunStopClick();
            WaitFor(ended, "the end of the run");
            return 100 * (own + qemuCpu) / (IdleMilliseconds / 1000.0);
        },
        [&] {
            BareQemu bare(qemu, binary);
            bare.waitForOutput('*');
            const double before = CpuSeconds(bare.processId());
            Idle(IdleMilliseconds);
            return 100 * (CpuSeconds(bare.processId()) - before) / (IdleMilliseconds / 1000.0);
        },
        idle);
    // The goal bounds the refresh's own cost: what the run costs beyond QEMU idling alone.
    idle.ours.median -= idle.floor.median;
    idle.ours.min -= idle.floor.median;
    idle.ours.max -= idle.floor.median;
    rows.push_back(idle);
    form.MenuItem13Click();
}
