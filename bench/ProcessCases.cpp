/*
 * Measures start-up, memory and assembling, each against a floor without the editor's own code.
 * Start-up and memory need a fresh process per sample, so RunChild starts this same program with
 * --child, and StartupChild or MemoryChild does the work there and prints one number on stdout for
 * the parent to parse. Assembling is timed inside the bench process, with the floor running NASM
 * directly. The Run...Case functions pair the two sides through RunPair and append the finished
 * rows.
 */
#include "Bench.h"
#include "Floors.h"

#include "assembling/NasmInvocation.h"
#include "assembling/NasmOutputMemo.h"
#include "mainwindow/Unit1.h"
#include "platform/editor/SourceEditor.h"
#include "settings/Config.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

// A figure printed by a child process of this program, started in the given folder.
double RunChild(const QString& folder, const QStringList& arguments) {
    QProcess child;
    child.setWorkingDirectory(folder);
    // The child's stderr goes straight to the console, so its own error messages are seen, while
    // stdout is kept for the figure.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), QStringList{"--child"} + arguments);
    // A child that calls Fail exits with code 1 and ends up here, which stops the parent too
    // instead of yielding a sample.
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0)
        Fail("child " + arguments.join(' ').toStdString() + " failed");
    bool ok = false;
    const double figure = QString::fromUtf8(child.readAllStandardOutput()).trimmed().toDouble(&ok);
    if (!ok)
        Fail("child " + arguments.join(' ').toStdString() + " printed no figure");
    return figure;
}

// Notes the time of the first paint in the window and ends the event loop once that paint
// (the window and all its children in one go) is done.
class FirstPaint : public QObject {
public:
    FirstPaint(QWidget* window, std::chrono::steady_clock::time_point start)
        : m_window(window), m_start(start) {}
    // Stays negative if the event loop ends before a paint was seen; StartupChild turns that into
    // a failing exit code.
    double ms = -1;

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Installed on the application, the filter sees events of every object in the main thread.
        // The isWidgetType test has to come before the cast, and m_seen keeps later paints from
        // starting a second timer.
        if (event->type() == QEvent::Paint && !m_seen && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == m_window) {
            m_seen = true;
            // The filter runs before the paint is delivered. A zero timer fires once control is
            // back in the event loop, so the time taken there includes the painting itself.
            QTimer::singleShot(0, this, [this] {
                ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                               m_start)
                         .count();
                QCoreApplication::quit();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* m_window;
    std::chrono::steady_clock::time_point m_start;
    bool m_seen = false;
};

// The key includes its colon: for "VmRSS:", a line "VmRSS:   51200 kB" is cut after the key,
// trimmed and split at the space, giving 51200. A key that is not found stops the process.
long StatusKilobytes(const char* key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        Fail("cannot read /proc/self/status");
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(static_cast<qsizetype>(std::strlen(key)))
                .trimmed()
                .split(' ')[0]
                .toLong();
    }
    Fail(std::string("no ") + key + " in /proc/self/status");
}

} // namespace

// The caller supplies the start time, so whatever it does between taking it and this call is part
// of the figure.
int StartupChild(int argc, char** argv, bool ours, std::chrono::steady_clock::time_point start) {
    // What main() does, up to the first paint.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QApplication app(argc, argv);
    std::unique_ptr<QMainWindow> window;
    if (ours) {
        OpenSettings();
        window = std::make_unique<TForm1>();
    } else {
        window = std::make_unique<QMainWindow>();
        window->setCentralWidget(new QsciScintilla);
        window->resize(1178, 638);
    }
    // Must be installed before show(), or the first paint could pass unseen and the loop would
    // wait for a later one.
    FirstPaint watcher(window.get(), start);
    app.installEventFilter(&watcher);
    window->show();
    app.exec();
    std::printf("%.3f\n", watcher.ms);
    // True becomes exit code 1, which RunChild treats as a failed child.
    return watcher.ms < 0;
}

// Prints the growth of resident memory, as a multiple of the file's size, while a file is opened
// and, with edit, changed and saved. With edit the file itself is overwritten, so the caller has
// to pass one that may change.
int MemoryChild(int argc, char** argv, bool ours, const QString& fileName, bool edit) {
    QApplication app(argc, argv);
    std::unique_ptr<QMainWindow> window;
    if (ours) {
        OpenSettings();
        window = std::make_unique<TForm1>();
    } else {
        window = std::make_unique<QMainWindow>();
        window->resize(1178, 638);
    }
    window->show();
    QCoreApplication::processEvents();

    // Taken after the window is up and its pending events are handled, so the cost of the empty
    // window is not charged to the file.
    const long before = StatusKilobytes("VmRSS:");
    {
        // From here VmHWM is the peak of this open alone.
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        // Writing 5 makes the kernel reset VmHWM to the current resident size. QFile buffers the
        // write, and the end of this block closes the file, so the reset is delivered before the
        // open begins.
        if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
            Fail("cannot reset the peak RSS through /proc/self/clear_refs");
    }
    QsciScintilla* editor = nullptr;
    if (ours) {
        auto* form = static_cast<TForm1*>(window.get());
        form->DoLoadFile(fileName, QString());
        editor = form->ActiveDoc()->Editor;
    } else {
        Buffer bytes = ReadWhole(fileName);
        editor = new QsciScintilla;
        editor->setUtf8(true);
        AppendWithoutUndo(editor, bytes.view());
        // The text went in with undo collection off; it is on again before the key is typed, so
        // that edit is recorded as in normal use.
        editor->SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, true);
        // Frees the read buffer before the edit and save, so the file's bytes are not held beside
        // the editor's during those steps. The peak still includes the moment when both existed.
        bytes = {};
        window->setCentralWidget(editor);
    }
    QCoreApplication::processEvents();
    if (edit) {
        // At the end of the last line: typed after its break, the save would add one that
        // the floor does not write.
        editor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS,
                              editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH) - 2);
        TypeKeys(editor, 1);
        if (ours) {
            if (!static_cast<TForm1*>(window.get())->DoSaveFile())
                Fail("memory: DoSaveFile did not write");
        } else {
            SaveWhole(fileName, EditorBytes(editor));
        }
    }
    // Read after the last step, since VmHWM keeps the highest value since the reset.
    const long peak = StatusKilobytes("VmHWM:");
    // Kilobytes to bytes, then divided by the file's size: growth from 60000 to 90000 kB with a
    // file of 10240000 bytes gives 3.0.
    std::printf("%.4f\n", static_cast<double>(peak - before) * 1024.0 /
                              static_cast<double>(QFileInfo(fileName).size()));
    return 0;
}

void RunStartupCase(const BenchSetup& setup, std::vector<Row>& rows) {
    Row row{"start-up to first paint", "ms", 1.3};
    const QString folder = setup.path(QStringLiteral("startup"));
    RunPair(
        setup.startupRuns, [&] { return RunChild(folder, {"startup-ours"}); },
        [&] { return RunChild(folder, {"startup-floor"}); }, row);
    rows.push_back(row);
}

// The goal of 3.0 bounds our own median, not the ratio; the floor is shown beside it. The children
// only read the file, so it can be used without a copy.
void RunMemoryCase(const BenchSetup& setup, std::vector<Row>& rows) {
    Row row{"memory, " + setup.size() + " UTF-8 open (peak RSS growth / file size)", "x", 3.0,
            false};
    const QString file = setup.path(QStringLiteral("utf8.asm"));
    RunPair(
        setup.runs,
        [&] {
            return RunChild(setup.folder, {"memory-ours", file});
        },
        [&] {
            return RunChild(setup.folder, {"memory-floor", file});
        },
        row);
    rows.push_back(row);
}

void RunLargeMemoryCase(const BenchSetup& setup, std::vector<Row>& rows) {
    Row row{"memory, " + setup.size() + " UTF-8 open, type, save (peak RSS growth / file size)",
            "x", 3.0, false};
    const QString file = setup.path(QStringLiteral("memory-utf8.asm"));
    // Each child saves over its file, so the runs work on a copy and utf8.asm stays as it was
    // made.
    QFile::copy(setup.path(QStringLiteral("utf8.asm")), file);
    RunPair(
        setup.runs,
        [&] {
            return RunChild(setup.folder, {"memory-edit-ours", file});
        },
        [&] {
            return RunChild(setup.folder, {"memory-edit-floor", file});
        },
        row);
    rows.push_back(row);
}

namespace {

// The memo's lines after NASM's output, and how long the window took for it.
double TimedAssembly(TForm1& form, int lines) {
    QElapsedTimer timer;
    timer.start();
    form.MenuItem5Click();
    const double ms = Milliseconds(timer);
    // Checked after the clock is read, so the check costs nothing in the figure. It also proves
    // that the output was complete in the memo when the click returned.
    if (form.Memo1->blockCount() != lines)
        Fail("the memo holds " + std::to_string(form.Memo1->blockCount()) + " lines");
    return ms;
}

// NASM alone, its output read and its lines counted.
double TimedNasm(const NasmInvocation& invocation, qint64 expected) {
    // Started before the process is created, so launching NASM counts here as it does on our side.
    QElapsedTimer timer;
    timer.start();
    QProcess nasm;
    nasm.setProgram(invocation.program);
    nasm.setArguments(invocation.arguments);
    nasm.setWorkingDirectory(invocation.workingFolder);
    nasm.setProcessChannelMode(QProcess::MergedChannels);
    nasm.start(QIODevice::ReadOnly);
    qint64 lines = 0;
    // Waits without a time limit and returns false once the process has ended or could not start.
    // Draining the output as it comes keeps NASM from stalling on a full pipe; a failed start
    // shows up as a wrong line count.
    while (nasm.waitForReadyRead(-1))
        lines += nasm.readAll().count('\n');
    nasm.waitForFinished(-1);
    // Picks up output that arrived after the last read in the loop.
    lines += nasm.readAll().count('\n');
    const double ms = Milliseconds(timer);
    if (lines != expected)
        Fail("the floor read " + std::to_string(lines) + " lines");
    return ms;
}

} // namespace

void RunAssembleCase(const BenchSetup& setup, TForm1& form, std::vector<Row>& rows) {
    // Has to match the number of warnings that warnings.asm produces, since both sides fail on
    // another line count.
    constexpr int Warnings = 200000;
    const QString source = setup.path(QStringLiteral("warnings.asm"));
    // The window and the floor's invocation must use the same NASM, or the ratio would compare two
    // programs.
    SetCompilerPath(setup.nasm.toStdString());
    form.DoLoadFile(source, QString());
    const NasmInvocation invocation = MakeNasmInvocation(setup.nasm.toStdString(), source);

    Row row{"assembling output, 200,000 warning lines", "ms", 1.5};
    RunPair(
        setup.runs, [&] { return TimedAssembly(form, Warnings); },
        [&] { return TimedNasm(invocation, Warnings); }, row);
    rows.push_back(row);
    form.MenuItem13Click();

    // With the shipped explanations each warning has its hint under it: twice the lines, the
    // earliest dropped at the memo's bound, which the last line tells.
    TForm1 hinted(nullptr, {setup.path(QStringLiteral("asm8086.xml"))},
                  {QStringLiteral(VEXLO_SOURCE_DIR "/data/nasm-hints.txt")});
    hinted.show();
    hinted.DoLoadFile(source, QString());
    Row hintedRow{"assembling output, 200,000 warning lines with a hint under each", "ms", 3.0};
    // 200,000 warnings with hints would make 400,000 lines, so the expected count is the memo's
    // bound plus the closing line about the dropped ones. The floor still reads the plain 200,000,
    // which is why this row has a looser goal.
    RunPair(
        setup.runs, [&] { return TimedAssembly(hinted, NasmOutputMemo::MaxLines + 1); },
        [&] { return TimedNasm(invocation, Warnings); }, hintedRow);
    rows.push_back(hintedRow);
}
