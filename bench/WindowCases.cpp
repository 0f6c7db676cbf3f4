#include "Bench.h"
#include "Floors.h"
#include "Inputs.h"
#include "ProcessWatch.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <Qsci/qsciscintilla.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>

namespace {

// Quiet this long (no thread runnable, no CPU time added) counts as idle: longer than the gap
// between two events of one piece of work, shorter than the caret's blink.
constexpr int QuietMs = 250;
constexpr int OpenTimeoutMs = 10 * 60 * 1000;
constexpr int KeyTimeoutMs = 2 * 60 * 1000;
constexpr int KeysPerPlace = 20;
constexpr int IdleSampleMs = 3000;

// A virtual X server of the bench's own, so that the typed keys reach nobody's desktop.
class VirtualScreen {
public:
    VirtualScreen() = default;
    VirtualScreen(const VirtualScreen&) = delete;
    VirtualScreen& operator=(const VirtualScreen&) = delete;
    ~VirtualScreen() {
        if (m_server.state() == QProcess::NotRunning)
            return;
        m_server.terminate();
        if (!m_server.waitForFinished(10000)) {
            m_server.kill();
            m_server.waitForFinished(10000);
        }
    }

    // Why the screen cannot be had; empty once it runs.
    QString start() {
        const QString server = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (server.isEmpty())
            return QStringLiteral("Xvfb is not installed");
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            return QStringLiteral("xdotool is not installed");
        // -displayfd 1: the server picks a free display and names it on its standard output.
        m_server.start(server,
                       {"-displayfd", "1", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"});
        if (!m_server.waitForStarted(10000))
            return QStringLiteral("Xvfb did not start");
        while (!m_server.canReadLine())
            if (!m_server.waitForReadyRead(30000))
                return QStringLiteral("Xvfb named no display");
        m_display = QStringLiteral(":") + QString::fromLatin1(m_server.readLine()).trimmed();
        return {};
    }

    pid_t pid() const { return static_cast<pid_t>(m_server.processId()); }
    const QString& display() const { return m_display; }

private:
    QProcess m_server;
    QString m_display;
};

struct Context {
    const BenchSetup& setup;
    const VirtualScreen& screen;
    QString binary; // the installed vexlo
};

QProcessEnvironment WindowEnvironment(const Context& context, const QString& folder) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), context.screen.display());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("zh_CN.UTF-8"));
    environment.remove(QStringLiteral("LC_ALL"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("/config"));
    // A window of the user's own, or one left by another run, would otherwise take the start
    // over through its socket, and no window of this run would show.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder + QStringLiteral("/runtime"));
    return environment;
}

// xdotool's output; the bench stops when it fails, unless failing is an answer.
QString Xdotool(const Context& context, const QStringList& arguments, bool* found = nullptr) {
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), context.screen.display());
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForFinished(60000) || tool.exitStatus() != QProcess::NormalExit)
        Fail("xdotool " + arguments.join(' ').toStdString() + " did not end");
    if (found)
        *found = tool.exitCode() == 0;
    else if (tool.exitCode() != 0)
        Fail("xdotool " + arguments.join(' ').toStdString() +
             " failed: " + tool.readAllStandardError().toStdString());
    return QString::fromLatin1(tool.readAllStandardOutput()).trimmed();
}

// A program in the virtual screen, ended by id when the run is over.
class Shown {
public:
    Shown(const Context& context, const QString& program, const QStringList& arguments,
          const QString& folder, const QString& title)
        : m_context(context) {
        m_process.setProcessEnvironment(WindowEnvironment(context, folder));
        m_process.setWorkingDirectory(folder);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start(program, arguments);
        if (!m_process.waitForStarted(30000))
            Fail("cannot start " + program.toStdString());
        // The window is mapped once it holds what it was started with; its title says so.
        QElapsedTimer waited;
        waited.start();
        while (m_window.isEmpty()) {
            if (waited.elapsed() > OpenTimeoutMs || m_process.state() == QProcess::NotRunning)
                Fail(program.toStdString() + " showed no window titled " + title.toStdString());
            bool found = false;
            const QString windows =
                Xdotool(context,
                        {"search", "--onlyvisible", "--pid", QString::number(pid()), "--name",
                         QRegularExpression::escape(title)},
                        &found);
            if (found)
                m_window = windows.split(QLatin1Char('\n')).first();
            else
                m_process.waitForFinished(50);
        }
        waitIdle(OpenTimeoutMs);
    }
    Shown(const Shown&) = delete;
    Shown& operator=(const Shown&) = delete;

    ~Shown() {
        // SIGTERM closes the editor's window as the desktop would; nothing is left unsaved.
        m_process.terminate();
        if (!m_process.waitForFinished(60000)) {
            std::fprintf(stderr, "  the window did not close; killed\n");
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    pid_t pid() const { return static_cast<pid_t>(m_process.processId()); }

    void waitIdle(int timeoutMs, double busyFrom = -1) const {
        if (!WaitIdle(pid(), m_context.screen.pid(), QuietMs, timeoutMs, busyFrom))
            Fail("the window did not become idle within " + std::to_string(timeoutMs) + " ms");
    }

    // A key through the X server, to the focused window, waited for.
    void key(const QString& key, int timeoutMs = KeyTimeoutMs) const {
        const double before = ThreadsCpuMs(pid());
        Xdotool(m_context, {"key", key});
        waitIdle(timeoutMs, before);
    }

    // CPU milliseconds per key of typing the given number of characters. The caret blinks
    // while each key is waited for, at a cost that has nothing to do with typing: its rate,
    // measured over idle seconds before, is taken out.
    double type(int keys) const {
        QElapsedTimer timer;
        timer.start();
        const double idleFrom = ThreadsCpuMs(pid());
        QThread::msleep(IdleSampleMs);
        const double idleRate =
            (ThreadsCpuMs(pid()) - idleFrom) / static_cast<double>(timer.elapsed());
        timer.restart();
        const double before = ThreadsCpuMs(pid());
        for (int i = 0; i < keys; ++i)
            key(QStringLiteral("x"));
        const double blinking = idleRate * static_cast<double>(timer.elapsed());
        return (ThreadsCpuMs(pid()) - before - blinking) / keys;
    }

    // Focuses the window and clicks into the text, as the user does before typing.
    void focusText() const {
        Xdotool(m_context, {"windowfocus", "--sync", m_window});
        Xdotool(m_context, {"mousemove", "--window", m_window, "400", "300", "click", "1"});
        waitIdle(KeyTimeoutMs);
    }

private:
    const Context& m_context;
    QProcess m_process;
    QString m_window;
};

// A fresh start-up folder for each run: a settings file of its own there (the editor takes one
// in its start-up folder before the user's), so that no run hands its file over to another and
// nothing of the user's is read or written.
std::unique_ptr<QTemporaryDir> RunFolder(const Context& context) {
    auto folder = std::make_unique<QTemporaryDir>(context.setup.path("run-XXXXXX"));
    WriteFile(folder->filePath(QStringLiteral("vexlo2.ini")), "");
    const QString runtime = folder->filePath(QStringLiteral("runtime"));
    if (!QDir().mkpath(runtime) ||
        !QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        Fail("cannot make " + runtime.toStdString());
    return folder;
}

struct WindowSample {
    double openCpuMs = 0;
    double peakBytes = 0;
    double topKeyMs = 0;
    double endKeyMs = 0;
};

// Opens a copy of the source in the installed editor, types at its top and at its end (the
// first key after the start and after the jump not counted: it moves the gap in Scintilla's
// buffer there, once per place) and saves, which must have written every key.
WindowSample OpenAndType(const Context& context, const QString& source) {
    const auto folder = RunFolder(context);
    const QString file = folder->filePath(QFileInfo(source).fileName());
    if (!QFile::copy(source, file))
        Fail("cannot copy " + source.toStdString());
    WindowSample sample;
    Shown window(context, context.binary, {file}, folder->path(), QFileInfo(file).fileName());
    sample.openCpuMs = ProcessCpuMs(window.pid());
    sample.peakBytes = PeakResidentBytes(window.pid());

    window.focusText();
    window.key(QStringLiteral("ctrl+Home"));
    window.key(QStringLiteral("x"));
    sample.topKeyMs = window.type(KeysPerPlace);
    window.key(QStringLiteral("ctrl+End"), OpenTimeoutMs);
    window.key(QStringLiteral("x"));
    sample.endKeyMs = window.type(KeysPerPlace);
    window.key(QStringLiteral("ctrl+s"), OpenTimeoutMs);

    const std::string typed(KeysPerPlace + 1, 'x');
    const std::string saved = ReadFile(file);
    const auto original = static_cast<std::size_t>(QFileInfo(source).size());
    // Saving ends the last line, which the keys at the end made, with a break.
    if (saved.size() != original + 2 * typed.size() + 2 || !saved.starts_with(typed) ||
        !saved.ends_with(typed + "\r\n"))
        Fail("the keys typed into " + file.toStdString() + " did not all arrive: " +
             std::to_string(saved.size()) + " bytes saved from " + std::to_string(original));
    return sample;
}

// The window with nothing to open, ours or the bare one: CPU milliseconds until it is shown
// and idle. Counted by thread to the nanosecond, since the kernel's ticks of 10 ms are a tenth
// of the whole; the threads a start-up makes are all still there once it is idle.
double StartUpCpu(const Context& context, bool ours) {
    const auto folder = RunFolder(context);
    if (ours) {
        const Shown window(context, context.binary, {}, folder->path(), QStringLiteral("VEXLO"));
        return ThreadsCpuMs(window.pid());
    }
    const Shown window(context, QCoreApplication::applicationFilePath(), {"--child", "bare-window"},
                       folder->path(), QStringLiteral("bare window"));
    return ThreadsCpuMs(window.pid());
}

double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Whether the bytes are UTF-8, eight ASCII bytes at a time where they can be.
bool ValidUtf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        if (i + 8 <= size) {
            std::uint64_t word = 0;
            std::memcpy(&word, bytes + i, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned char lead = bytes[i];
        std::size_t length = 1;
        if (lead >= 0xF5 || (lead >= 0x80 && lead < 0xC2))
            return false;
        if (lead >= 0xF0)
            length = 4;
        else if (lead >= 0xE0)
            length = 3;
        else if (lead >= 0xC2)
            length = 2;
        if (i + length > size)
            return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((bytes[i + k] & 0xC0) != 0x80)
                return false;
        // Overlong three- and four-byte forms, surrogates and code points past U+10FFFF.
        if ((lead == 0xE0 && bytes[i + 1] < 0xA0) || (lead == 0xED && bytes[i + 1] >= 0xA0) ||
            (lead == 0xF0 && bytes[i + 1] < 0x90) || (lead == 0xF4 && bytes[i + 1] >= 0x90))
            return false;
        i += length;
    }
    return true;
}

// The floor of opening: read the file whole, check that it is UTF-8 and count its lines, in
// this process's CPU time.
double OpenFloorCpu(const QString& file) {
    const double start = ThreadCpuMs();
    const Buffer bytes = ReadWhole(file);
    if (!ValidUtf8(bytes.view()))
        Fail(file.toStdString() + " is not UTF-8");
    const auto lines = std::count(bytes.view().begin(), bytes.view().end(), '\n');
    const double ms = ThreadCpuMs() - start;
    if (lines == 0)
        Fail(file.toStdString() + " holds no line");
    return ms;
}

struct FileSamples {
    Row open;
    std::vector<double> peak;
    std::vector<double> top;
    std::vector<double> end;
};

FileSamples MeasureFile(const Context& context, const std::string& label, const QString& file) {
    FileSamples samples{
        Row{"real window: CPU to open " + label + " (floor: read, UTF-8 check, line count)", "ms",
            8},
        {},
        {},
        {}};
    RunPair(
        context.setup.runs,
        [&] {
            const WindowSample sample = OpenAndType(context, file);
            samples.peak.push_back(sample.peakBytes / static_cast<double>(QFileInfo(file).size()));
            samples.top.push_back(sample.topKeyMs);
            samples.end.push_back(sample.endKeyMs);
            std::fprintf(stderr,
                         "    peak %.0f MB, CPU per key %.2f ms at the top, %.2f at the end\n",
                         sample.peakBytes / 1e6, sample.topKeyMs, sample.endKeyMs);
            return sample.openCpuMs;
        },
        [&] { return OpenFloorCpu(file); }, samples.open);
    return samples;
}

Row KeyRow(const std::string& name, const std::vector<double>& large,
           const std::vector<double>& small) {
    Row row{name, "ms", 1.5};
    row.ours = Summarise(large);
    row.floor = Summarise(small);
    return row;
}

} // namespace

QString RunWindowCases(const BenchSetup& setup, std::vector<Row>& rows) {
    VirtualScreen screen;
    if (const QString reason = screen.start(); !reason.isEmpty())
        return reason;
    const QString prefix = setup.path(QStringLiteral("installed"));
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(VEXLO_CMAKE),
                  {"--install", QStringLiteral(VEXLO_BUILD_DIR), "--prefix", prefix});
    if (!install.waitForFinished(300000) || install.exitCode() != 0)
        Fail("cmake --install failed: " + install.readAll().toStdString());
    const Context context{setup, screen, prefix + QStringLiteral("/bin/vexlo")};
    if (!QFileInfo(context.binary).isExecutable())
        Fail("the installed layout holds no " + context.binary.toStdString());

    const QString small = setup.path(QStringLiteral("small.asm"));
    WriteFile(small, MakeSourceText(40 * 1024));
    FileSamples large = MeasureFile(context, setup.size() + " UTF-8", setup.path("utf8.asm"));
    FileSamples little = MeasureFile(context, "40 KiB UTF-8", small);
    rows.push_back(large.open);
    Row open{little.open};
    open.judged = false;
    rows.push_back(open);

    Row memory{"real window: peak memory with " + setup.size() + " UTF-8 open (VmHWM / file size)",
               "x", 1.5, false};
    memory.ours = Summarise(large.peak);
    rows.push_back(memory);
    rows.push_back(KeyRow("real window: CPU per key, top of " + setup.size() +
                              " (floor column: top of 40 KiB)",
                          large.top, little.top));
    rows.push_back(KeyRow("real window: CPU per key, end of " + setup.size() +
                              " (floor column: end of 40 KiB)",
                          large.end, little.end));

    Row startUp{"real window: CPU to the first painted window, nothing to open (floor: bare "
                "window with one QsciScintilla)",
                "ms", 1.3};
    RunPair(
        setup.startupRuns, [&] { return StartUpCpu(context, true); },
        [&] { return StartUpCpu(context, false); }, startUp);
    rows.push_back(startUp);
    return {};
}

int BareWindowChild(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("bare window"));
    window.setCentralWidget(new QsciScintilla);
    window.resize(1178, 638);
    window.show();
    return app.exec();
}
