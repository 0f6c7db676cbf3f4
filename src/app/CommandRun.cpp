/*
 * Assembles one source or disk layout, runs it in an emulator and turns the way it ended into an
 * exit status. RunWithoutWindow checks the arguments and sets up a console application, RunFile
 * assembles and chooses the emulator, and AwaitEnd spins an event loop until the run is over. The
 * same TerminationSignal is passed down the whole chain. What goes wrong before the emulator runs
 * is reported where it is found and comes back as FailureStatus.
 */
#include "app/CommandRun.h"

#include "app/CommandLine.h"
#include "app/Locations.h"
#include "app/TerminationSignal.h"
#include "assembling/NasmInvocation.h"
#include "disks/DiskImage.h"
#include "running/DosBoxRun.h"
#include "running/EmulatorPath.h"
#include "running/LayoutLaunch.h"
#include "running/OriginProbe.h"
#include "running/QemuRun.h"
#include "running/RunHost.h"
#include "running/RunLaunch.h"
#include "settings/Config.h"
#include "settings/Options.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <cstdio>
#include <exception>
#include <memory>

namespace {

constexpr int DefaultTimeoutSeconds = 30;

// VEXLO's own line on standard error.
void Say(const QString& line) {
    const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

// The length is passed along, so zero bytes in the program's output survive. The flush lets a
// reader at the other end of a pipe see the output as it comes.
void Print(const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

// NASM on one source, its lines on standard error. True when it exited with 0.
bool AssembleQuietly(const std::string& compiler, const QString& source,
                     const QStringList& extraArguments) {
    NasmInvocation invocation = MakeNasmInvocation(compiler, source);
    invocation.arguments += extraArguments;
    QProcess nasm;
    nasm.setWorkingDirectory(invocation.workingFolder);
    // One channel keeps NASM's two streams in the order they were written.
    nasm.setProcessChannelMode(QProcess::MergedChannels);
    // A read from standard input meets its end at once. On QProcess's default pipe, which nobody
    // here closes, it could wait without end.
    nasm.setStandardInputFile(QProcess::nullDevice());
    nasm.start(invocation.program, invocation.arguments);
    if (!nasm.waitForStarted(-1)) {
        Say(QStringLiteral("无法启动 %1：%2").arg(invocation.program, nasm.errorString()));
        return false;
    }
    // No limit applies here: the --timeout clock starts in AwaitEnd and covers the run, not the
    // assembly.
    nasm.waitForFinished(-1);
    const QByteArray output = nasm.readAll();
    std::fwrite(output.constData(), 1, std::size_t(output.size()), stderr);
    // Tested before the exit code, which means nothing after a crash.
    if (nasm.exitStatus() != QProcess::NormalExit) {
        Say(QStringLiteral("NASM 被信号终止：%1").arg(source));
        return false;
    }
    if (nasm.exitCode() != 0) {
        Say(QStringLiteral("编译失败（退出码 %1）：%2").arg(nasm.exitCode()).arg(source));
        return false;
    }
    return true;
}

// Opens the settings as a side effect, which RunFile relies on for the emulators' paths. A
// settings file that cannot be read is reported but does not end the run; an empty resolved path
// falls back to the compiler on the search path.
std::string Compiler() {
    try {
        OpenSettings(SettingsFile().toStdU16String());
    } catch (const std::exception& error) {
        Say(QString::fromUtf8(error.what()));
    }
    const std::string configured =
        ResolveCompilerPath(CleanCompilerPath(GetCompilerPath()), StartupFolder());
    return configured.empty() ? CompilerOnPath().toStdString() : configured;
}

// Waits for the run's end, the time-out or a termination signal, whichever comes first.
int AwaitEnd(ProgramRun& run, TerminationSignal& termination, int timeoutSeconds, bool screen) {
    // The loop is the context object of every connection below, so they are cut when it is
    // destroyed and no lambda can reach these locals after the return.
    QEventLoop loop;
    QString closingLine;
    bool timedOut = false;
    bool signalled = false;
    QObject::connect(&run, &ProgramRun::output, &loop,
                     [](const QByteArray& bytes) { Print(bytes); });
    QObject::connect(&run, &ProgramRun::ended, &loop, [&](const QString& line) {
        closingLine = line;
        loop.quit();
    });
    QTimer timeout;
    timeout.setSingleShot(true);
    // This only asks the run to stop. The loop is left through ended, so stop() has to lead to
    // that signal.
    QObject::connect(&timeout, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        run.stop();
    });
    // The product must fit an int. RunWithoutWindow admits at most 86400 seconds, which gives
    // 86400000; anything above 2147483 seconds would overflow.
    timeout.start(timeoutSeconds * 1000);
    QObject::connect(&termination, &TerminationSignal::received, &loop, [&] {
        signalled = true;
        run.stop();
    });
    // A run that is already over may send no further ended, and then nothing would quit the loop.
    if (run.isRunning())
        loop.exec();
    // Null for a DOSBox run, which therefore has no screen text and no status byte here.
    auto* qemu = qobject_cast<QemuRun*>(&run);
    if (screen && qemu && qemu->textScreen())
        Print((QLatin1Char('\n') + qemu->textScreen()->text() + QLatin1Char('\n')).toUtf8());
    // The order decides the status: a time-out beats a signal, so both together give 124 and not
    // 143, and either beats a byte the program wrote.
    if (timedOut) {
        Say(QStringLiteral("运行超过 %1 秒，已停止。").arg(timeoutSeconds));
        return TimeoutStatus;
    }
    Say(closingLine);
    if (signalled)
        return SignalStatus;
    // Tested for presence, not value, so a written 0 is returned as 0. Without a byte the verdict
    // hangs on the exact wording of the closing line: a changed text there would turn 0 into 125.
    if (qemu && qemu->status())
        return *qemu->status();
    // Every other ending but a machine that powered itself off is QEMU's or DOSBox's failure.
    return closingLine == QStringLiteral("程序结束。") ? 0 : FailureStatus;
}

int RunFile(const QString& file, TerminationSignal& termination, int timeoutSeconds, bool screen) {
    if (!QFileInfo(file).isFile()) {
        Say(QStringLiteral("找不到文件：%1").arg(file));
        return FailureStatus;
    }
    // The plan has three outcomes: an error, a layout, or neither, which means a plain source and
    // leads to the second half of this function.
    const LayoutPlan layoutPlan = PlanLayoutRun(file);
    if (!layoutPlan.error.isEmpty()) {
        Say(layoutPlan.error);
        return FailureStatus;
    }
    const std::string compiler = Compiler();
    if (compiler.empty()) {
        Say(QStringLiteral("没有可用的编译器：请安装 nasm，或在窗口中设置编译器路径名。"));
        return FailureStatus;
    }
    // Read only after Compiler has opened the settings.
    const EmulatorSettings emulators{GetEmulatorPath(), GetDosEmulatorPath(), StartupFolder()};
    // Called only on the paths that use QEMU, so a DOS program runs without it installed. It
    // reports a missing emulator itself; callers just test for an empty path.
    const auto findQemu = [&emulators]() {
        const QString qemu = FindEmulator(emulators.qemu, QemuProgram, emulators.startupFolder);
        if (qemu.isEmpty())
            Say(MissingEmulatorText(emulators.qemu, QemuProgram, QemuPackage));
        return qemu;
    };
    QString error;

    if (layoutPlan.layout) {
        // A copy, because the entries' binary paths are filled in below.
        DiskLayout layout = *layoutPlan.layout;
        for (const QString& source : layout.sourcesToAssemble()) {
            Say(LayoutAssemblyHeading(source));
            if (!AssembleQuietly(compiler, source, {}))
                return FailureStatus;
        }
        // Entries that needed no assembly keep the binary they came with.
        for (LayoutEntry& entry : layout.entries)
            if (entry.needsAssembly())
                entry.binary = AssembledBinaryPath(entry.source);
        const QString qemu = findQemu();
        if (qemu.isEmpty())
            return FailureStatus;
        QemuRun run;
        QemuSetup setup;
        setup.hardDisk = layout.kind == DiskKind::Hard;
        // Holds the layout by reference, which is sound because layout is declared before run and
        // outlives it.
        const auto write = [&layout](const QString& image) {
            BuildDiskImage(layout, image);
            ExportLayoutImage(layout, image);
        };
        if (!run.startImage(qemu, write, setup, &error)) {
            Say(error);
            return FailureStatus;
        }
        return AwaitEnd(run, termination, timeoutSeconds, screen);
    }

    // One probe spans the assembly: its arguments go to NASM, and origin() is read only after NASM
    // has succeeded.
    OriginProbe origin;
    if (!AssembleQuietly(compiler, file, origin.nasmArguments()))
        return FailureStatus;
    const QString binary = AssembledBinaryPath(file);
    QByteArray firstSector;
    // A shorter program gives fewer bytes, 100 for one of 100 bytes, and a file that cannot be
    // opened leaves this empty.
    if (QFile program(binary); program.open(QIODevice::ReadOnly))
        firstSector = program.read(512);
    const RunPlan plan = PlanRun(binary, origin.origin(), firstSector);
    if (!plan.question.isEmpty())
        Say(plan.question + QStringLiteral("（--run 不询问，照样运行。）"));
    if (plan.engine == RunEngine::DosProgram) {
        const QString dosbox =
            FindEmulator(emulators.dosBox, DosBoxProgram, emulators.startupFolder);
        if (dosbox.isEmpty()) {
            Say(MissingEmulatorText(emulators.dosBox, DosBoxProgram, DosBoxPackage));
            return FailureStatus;
        }
        // DOSBox draws into a window of SDL's; the dummy driver needs no display.
        qputenv("SDL_VIDEODRIVER", "dummy");
        // Both variables are set in this process before the start, since a child inherits its
        // environment by default.
        qputenv("SDL_AUDIODRIVER", "dummy");
        DosBoxRun run;
        if (!run.start(dosbox, binary, QFileInfo(file).absolutePath(), &error)) {
            Say(error);
            return FailureStatus;
        }
        // The screen's text can be read from a QemuRun alone, so --screen has no effect here.
        return AwaitEnd(run, termination, timeoutSeconds, false);
    }
    const QString qemu = findQemu();
    if (qemu.isEmpty())
        return FailureStatus;
    QemuRun run;
    if (!run.start(qemu, binary, {}, &error)) {
        Say(error);
        return FailureStatus;
    }
    return AwaitEnd(run, termination, timeoutSeconds, screen);
}

} // namespace

std::optional<int> RunWithoutWindow(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser probe;
    DescribeCommandLine(probe);
    // A command line that does not parse also gives none; FilesToOpen parses it again and reports
    // the error.
    if (!probe.parse(arguments) || !probe.isSet(RunOption))
        return std::nullopt;
    // Gives timers, processes and an event loop without a display. It comes before
    // TerminationSignal, whose socket notifier needs the event dispatcher.
    QCoreApplication terminal(argc, argv);
    // From the start: a signal during the assembly ends the run as soon as it began.
    TerminationSignal termination;
    NameApplication();
    int timeoutSeconds = DefaultTimeoutSeconds;
    if (probe.isSet(TimeoutOption)) {
        bool ok = false;
        timeoutSeconds = probe.value(TimeoutOption).toInt(&ok);
        // Text such as "abc" or "1.5" fails the conversion; 0 and 86401 are refused by range, 1
        // and 86400 pass.
        if (!ok || timeoutSeconds <= 0 || timeoutSeconds > 24 * 3600) {
            Say(QStringLiteral("--timeout 需要 1 到 86400 之间的秒数：%1")
                    .arg(probe.value(TimeoutOption)));
            return FailureStatus;
        }
    }
    // The file is the value of --run itself, so "--run a.asm b.asm" leaves b.asm here as surplus.
    if (!probe.positionalArguments().isEmpty()) {
        Say(QStringLiteral("--run 只运行一个文件，多余的参数：%1")
                .arg(probe.positionalArguments().join(QLatin1Char(' '))));
        return FailureStatus;
    }
    return RunFile(QFileInfo(probe.value(RunOption)).absoluteFilePath(), termination,
                   timeoutSeconds, probe.isSet(ScreenOption));
}
