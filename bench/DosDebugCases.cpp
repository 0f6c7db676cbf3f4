#include "BareQemu.h"
#include "Bench.h"
#include "Inputs.h"

#include "assembling/NasmInvocation.h"
#include "debugging/DebugPerspective.h"
#include "debugging/Debugger.h"
#include "debugging/DosBoxConsole.h"
#include "debugging/DosBoxLog.h"
#include "debugging/MemoryDock.h"
#include "debugging/RegistersDock.h"
#include "debugging/Translation.h"
#include "mainwindow/Unit1.h"
#include "platform/ProcessGroup.h"
#include "running/DosBoxCommand.h"
#include "settings/Config.h"

#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeView>

namespace {

// A .COM program that can be stepped for ever: three plain instructions round and round.
constexpr const char* DosLoopSource = "    org 100h\r\n"
                                      "again:\r\n"
                                      "    inc ax\r\n"
                                      "    add bx, ax\r\n"
                                      "    jmp again\r\n";

// A step takes some milliseconds: a sample is the mean of this many.
constexpr int DosStepsPerSample = 20;

QString ShownDosIP(const TForm1& form) {
    const QAbstractItemModel* model = form.Debugging->registersDock()->view()->model();
    for (int group = 0; group < model->rowCount(); ++group) {
        const QModelIndex parent = model->index(group, 0);
        for (int row = 0; row < model->rowCount(parent); ++row)
            if (model->index(row, 0, parent).data().toString() == QLatin1String("IP"))
                return model->index(row, 1, parent).data().toString();
    }
    return {};
}

// dosbox-debug alone, with the arguments and configuration VEXLO gives it, holding the program
// at its first instruction in a folder of its own.
class BareDosBox {
public:
    BareDosBox(const QString& dosbox, const QString& program) {
        if (!QFile::copy(program, m_folder.filePath(DosProgramName)))
            Fail("cannot copy the program for the bare DOSBox");
        QFile config(m_folder.filePath(DosConfigName));
        if (!config.open(QIODevice::WriteOnly) || config.write(DosBoxConfigText()) < 0)
            Fail("cannot write the bare DOSBox's configuration");
        config.close();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TERM"), QStringLiteral("xterm"));
        m_process.setProcessEnvironment(environment);
        m_process.setWorkingDirectory(m_folder.path());
        m_process.setStandardOutputFile(QProcess::nullDevice());
        // A bench that fails exits without unwinding: DOSBox ends with it all the same.
        ProcessGroup::prepare(m_process);
        m_process.start(dosbox, DosBoxArguments({m_folder.path(), m_folder.path(), true}));
        if (!m_process.waitForStarted(BootTimeoutMilliseconds))
            Fail("the bare DOSBox did not start");
    }
    ~BareDosBox() {
        m_process.kill();
        m_process.waitForFinished(BootTimeoutMilliseconds);
    }
    QProcess& process() { return m_process; }
    QString folder() const { return m_folder.path(); }

private:
    QTemporaryDir m_folder;
    QProcess m_process;
};

void MeasureDosStep(const BenchSetup& setup, TForm1& form, std::vector<Row>& rows) {
    const QString dosbox = QStandardPaths::findExecutable(QStringLiteral("dosbox-debug"));
    if (dosbox.isEmpty())
        Fail("dosbox-debug is not on the PATH");
    // DOSBox draws into SDL's dummy drivers, the bare one and ours alike.
    qputenv("SDL_VIDEODRIVER", "dummy");
    qputenv("SDL_AUDIODRIVER", "dummy");
    const QString source = setup.path(QStringLiteral("dosloop.asm"));
    WriteFile(source, DosLoopSource);
    SetCompilerPath(setup.nasm.toStdString());
    form.DoLoadFile(source, QString());

    // Ours: 调试 stops at the first instruction; the memory dock shows the stack, as one click
    // on 栈 makes it, so that every stop reads memory as a student's does.
    form.RunDebugClick();
    WaitFor([&] { return form.Debugging->debugger().isStopped(); }, "the first stop of 调试");
    form.Debugging->memoryDock()->stackButton()->click();
    // An earlier case may have left another dock of its place on top.
    form.Debugging->memoryDock()->raise();
    const QPlainTextEdit* stack = form.Debugging->memoryDock()->view();
    if (!stack->isVisible())
        Fail("the 内存 dock is not in view");
    WaitFor([&] { return !stack->toPlainText().isEmpty(); }, "the stack in the 内存 dock");

    // The floor: the same round trips through the pipe by a bare client of DOSBox started
    // alone: the step, the state logged and read, the stack's bytes dumped and read.
    BareDosBox bare(dosbox, AssembledBinaryPath(source));
    DosBoxConsole console(bare.process(), bare.folder());
    console.requestState();
    auto stop = ParseDosBoxLog(console.waitState(BootTimeoutMilliseconds));
    if (!stop)
        Fail("the bare DOSBox's first state could not be read");

    Row step{"debug (DOSBox): 单步进入, the command to the registers dock updated, per step "
             "(floor: the same pipe round trips by a bare client)",
             "ms", 2.0};
    RunPair(
        setup.runs,
        [&] {
            double total = 0;
            for (int i = 0; i < DosStepsPerSample; ++i) {
                const QString before = ShownDosIP(form);
                QElapsedTimer timer;
                timer.start();
                form.RunStepIntoClick();
                total += Milliseconds(timer);
                if (!form.Debugging->debugger().isStopped() || ShownDosIP(form) == before)
                    Fail("单步进入 did not stop on the next instruction: " +
                         form.StatusPanels[4]->text().toStdString());
            }
            return total / DosStepsPerSample;
        },
        [&] {
            double total = 0;
            for (int i = 0; i < DosStepsPerSample; ++i) {
                QElapsedTimer timer;
                timer.start();
                console.stepInstruction();
                console.requestState();
                const auto after = ParseDosBoxLog(console.waitState(BootTimeoutMilliseconds));
                if (!after)
                    Fail("the bare client's state could not be read");
                const auto sp = StackAddress(after->machine);
                (void)console.readMemory(0, sp.value_or(0), MemoryDock::ShownBytes);
                total += Milliseconds(timer);
                if (after->machine.eip == stop->machine.eip)
                    Fail("the bare client's step did not move");
                stop = after;
            }
            return total / DosStepsPerSample;
        },
        step);
    rows.push_back(step);
    Row bound = step;
    bound.name = "debug (DOSBox): 单步进入 per step, the same samples against a bound of its own";
    bound.goalOnRatio = false;
    bound.goal = 30;
    rows.push_back(bound);
    form.RunStopClick();
    WaitFor([&] { return form.RunStart->isEnabled(); }, "the end of the session");
    form.MenuItem13Click();
}

} // namespace

void RunDosDebugCases(const BenchSetup& setup, TForm1& form, std::vector<Row>& rows) {
    try {
        MeasureDosStep(setup, form, rows);
    } catch (const DosBoxError& error) {
        Fail(error.what());
    }
}
