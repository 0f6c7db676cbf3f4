// vexlo_bench: runs the product's code paths on large inputs beside their floors and prints one
// table. Usage: vexlo_bench [--runs N] [--startup-runs N] [--size-mb N] [--large-mb N]
//                          [--only files|editing|completion|lines|large|assembling|recovery
//                                 |running|disks|debugging|startup|memory|window ...]
// Children: vexlo_bench --child startup-ours|startup-floor|memory-ours FILE|memory-floor FILE
//                               |memory-edit-ours FILE|memory-edit-floor FILE|bare-window
#include "Bench.h"
#include "Floors.h"
#include "Inputs.h"

#include "mainwindow/Unit1.h"
#include "platform/editor/SourceEditor.h"
#include "settings/Config.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstring>

#include <unicode/ucnv.h>

namespace {

// The first three fields of /proc/loadavg are the averages over 1, 5 and 15 minutes. A file that
// cannot be opened or holds fewer than three fields gives "unknown", so the table is still
// printed.
std::string LoadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return "unknown";
    const QList<QByteArray> parts = file.readAll().split(' ');
    return parts.size() >= 3 ? (parts[0] + " " + parts[1] + " " + parts[2]).toStdString()
                             : "unknown";
}

void MakeOtherEncodings(const BenchSetup& setup, const std::string& text);

// The three open inputs of about the same size on disk (the UTF-8 one alone unless the other
// encodings are wanted: at 1 GiB they take long to make), and the assembling source.
double MakeInputs(const BenchSetup& setup, bool otherEncodings) {
    const std::string text = MakeSourceText(setup.fileBytes);
    WriteFile(setup.path("utf8.asm"), text);
    // The same text with LF breaks, as sources from elsewhere come.
    std::string lf;
    lf.reserve(text.size());
    for (const char c : text)
        if (c != '\r')
            lf.push_back(c);
    WriteFile(setup.path("utf8-lf.asm"), lf);
    if (otherEncodings)
        MakeOtherEncodings(setup, text);
    WriteFile(setup.path("warnings.asm"), MakeWarningSource(200000));
    QDir(setup.folder).mkpath(QStringLiteral("startup"));
    for (const QString& folder : {setup.folder, setup.path("startup")})
        QFile::copy(QStringLiteral(VEXLO_SOURCE_DIR "/data/asm8086.xml"),
                    folder + QStringLiteral("/asm8086.xml"));
    return NonAsciiShare(text);
}

void MakeOtherEncodings(const BenchSetup& setup, const std::string& text) {
    // This first conversion only measures the ratio: if 100 MiB of UTF-8 became 80 MiB of GBK, the
    // source made next would be 125 MiB, to land near 100 MiB once converted. The product is taken
    // before the division, since the integer quotient alone would lose the fraction.
    const Buffer gbk = IcuConvert("UTF-8", "windows-936-2000", text, text.size());
    // GBK is shorter than UTF-8 for this text; its own file is cut to the same size.
    const std::string gbkSource = MakeSourceText(setup.fileBytes * text.size() / gbk.size);
    const Buffer gbkFull = IcuConvert("UTF-8", "windows-936-2000", gbkSource, gbkSource.size());
    WriteFile(setup.path("gbk.asm"), std::string(gbkFull.view()));

    // ASCII doubles in UTF-16, so half the bytes are asked for. Chinese characters shrink from
    // three bytes to two, which leaves the result somewhat under the full size.
    const std::string ucs2Source = MakeSourceText(setup.fileBytes / 2);
    // UTF-16 takes at most two bytes for each byte of UTF-8, which is where the factor 2 comes
    // from.
    const Buffer ucs2 = IcuConvert("UTF-8", "UTF-16LE", ucs2Source, ucs2Source.size() * 2);
    // ICU's UTF-16LE converter writes no byte order mark, so FF FE is put in front here.
    WriteFile(setup.path("ucs2le.asm"), "\xFF\xFE" + std::string(ucs2.view()));
}

// The inputs of the largest file's cases in a folder of their own: the source alone, beside the
// editor's start-up files, so that the other cases' inputs need not be made that large too.
void MakeLargeInputs(const BenchSetup& setup) {
    QDir().mkpath(setup.folder);
    WriteFile(setup.path("utf8.asm"), MakeSourceText(setup.fileBytes));
    WriteFile(setup.path("vexlo2.ini"), "");
    QFile::copy(QStringLiteral(VEXLO_SOURCE_DIR "/data/asm8086.xml"), setup.path("asm8086.xml"));
}

long long AvailableMemory() {
    QFile file(QStringLiteral("/proc/meminfo"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith("MemAvailable:"))
            return line.mid(13).trimmed().split(' ')[0].toLongLong() * 1024;
    return -1;
}

// Why the largest file's cases cannot run here, or empty. On disk they hold the source, the
// copy that is saved and the floor's saved file at once; in memory the bare editor of the floor
// peaks at about five times its text (the memory rows' floor), while the window holds its own
// copy of the text beside it.
std::string LargeCasesBlocked(const QString& folder, std::size_t bytes) {
    const auto mib = [](long long n) {
        return std::to_string(n >> 20) + " MiB";
    };
    const auto size = static_cast<long long>(bytes);
    const long long disk = QStorageInfo(folder).bytesAvailable();
    if (disk < 3 * size + (64 << 20))
        return mib(disk) + " free in " + folder.toStdString() + ", " + mib(3 * size + (64 << 20)) +
               " wanted";
    const long long memory = AvailableMemory();
    if (memory < 7 * size)
        return mib(memory) + " of memory available, " + mib(7 * size) + " wanted";
    return {};
}

// Groups of cases, as --only names them.
bool Wanted(const QStringList& only, const char* group) {
    // Without --only the list is empty and every group runs.
    return only.isEmpty() || only.contains(QLatin1String(group));
}

} // namespace

int main(int argc, char* argv[]) {
    const auto start = std::chrono::steady_clock::now();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0) {
        const std::string mode = argv[2];
        if (mode == "startup-ours" || mode == "startup-floor")
            return StartupChild(argc, argv, mode == "startup-ours", start);
        if (mode == "bare-window")
            return BareWindowChild(argc, argv);
        const bool ours = mode == "memory-ours" || mode == "memory-edit-ours";
        const bool edit = mode == "memory-edit-ours" || mode == "memory-edit-floor";
        if ((ours || edit || mode == "memory-floor") && argc >= 4)
            return MemoryChild(argc, argv, ours, QString::fromLocal8Bit(argv[3]), edit);
        Fail("unknown child " + mode);
    }

    QApplication app(argc, argv);
    BenchSetup setup;
    setup.fileBytes = 100u << 20;
    std::size_t largeBytes = std::size_t{1} << 30;
    QStringList only;
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (argument == QLatin1String("--runs") && hasValue)
            setup.runs = arguments[++i].toInt();
        else if (argument == QLatin1String("--startup-runs") && hasValue)
            setup.startupRuns = arguments[++i].toInt();
        else if (argument == QLatin1String("--size-mb") && hasValue)
            setup.fileBytes = static_cast<std::size_t>(arguments[++i].toULongLong()) << 20;
        else if (argument == QLatin1String("--large-mb") && hasValue)
            largeBytes = static_cast<std::size_t>(arguments[++i].toULongLong()) << 20;
        else if (argument == QLatin1String("--only") && hasValue)
            only << arguments[++i];
        else
            Fail("unknown argument " + argument.toStdString());
    }
    if (setup.runs < 1 || setup.startupRuns < 1 || setup.fileBytes == 0 || largeBytes == 0)
        Fail("runs and size must be positive");
    setup.nasm = QStandardPaths::findExecutable(QStringLiteral("nasm"));
    if (setup.nasm.isEmpty())
        Fail("nasm is not on the PATH");

    QTemporaryDir folder;
    setup.folder = folder.path();
    const std::string loadBefore = LoadAverage();
    std::fprintf(stderr, "making inputs in %s\n", qPrintable(setup.folder));
    const double nonAscii = MakeInputs(setup, Wanted(only, "files"));
    // The editor's start-up folder: asm8086.xml here, vexlo2.ini made here.
    QDir::setCurrent(setup.folder);
    OpenSettings(setup.path("vexlo2.ini").toStdString());

    std::vector<Row> rows;
    {
        TForm1 form;
        form.show();
        QCoreApplication::processEvents();
        if (Wanted(only, "files"))
            RunFileCases(setup, form, rows);
        if (Wanted(only, "editing"))
            RunEditingCases(setup, form, rows);
        if (Wanted(only, "completion"))
            RunCompletionCases(setup, form, rows);
        if (Wanted(only, "lines"))
            RunLongLineCases(setup, form, rows);
        if (Wanted(only, "large")) {
            BenchSetup large = setup;
            large.fileBytes = largeBytes;
            large.folder = setup.path(QStringLiteral("large"));
            if (std::string why = LargeCasesBlocked(setup.folder, largeBytes); !why.empty()) {
                Row row{"open, keystroke, save and memory of " + large.size() + " UTF-8", "ms", 0};
                row.notRun = why;
                rows.push_back(row);
            } else {
                std::fprintf(stderr, "making the %s input\n", large.size().c_str());
                MakeLargeInputs(large);
                RunLargeFileCases(large, form, rows);
                // The saved files go before the memory case copies the source once more.
                QFile::remove(large.path("save-utf8.asm"));
                QFile::remove(large.path("save-utf8.asm.floor"));
                RunLargeMemoryCase(large, rows);
                QDir(large.folder).removeRecursively();
            }
        }
        if (Wanted(only, "assembling"))
            RunAssembleCase(setup, form, rows);
        if (Wanted(only, "recovery"))
            RunRecoveryCases(setup, form, rows);
        if (Wanted(only, "running"))
            RunProgramCases(setup, form, rows);
        if (Wanted(only, "disks"))
            RunDiskCases(setup, form, rows);
        if (Wanted(only, "debugging")) {
            RunDebugCases(setup, form, rows);
            RunDosDebugCases(setup, form, rows);
        }
    }
    if (Wanted(only, "startup"))
        RunStartupCase(setup, rows);
    if (Wanted(only, "memory"))
        RunMemoryCase(setup, rows);
    QString windowSkipped;
    if (Wanted(only, "window"))
        windowSkipped = RunWindowCases(setup, rows);

    const bool valid = PrintTable(rows);
    std::printf("\n%d runs per case (start-up: %d), ours and floor alternating. Inputs: %s "
                "files of NASM source with CR LF breaks and Chinese comments on a third of the "
                "lines (%.1f%% of the UTF-8 bytes are not ASCII). Load average before: %s, "
                "after: %s.\n",
                setup.runs, setup.startupRuns, setup.size().c_str(), 100 * nonAscii,
                loadBefore.c_str(), LoadAverage().c_str());
    if (Wanted(only, "large"))
        std::printf(
            "The largest file's cases: %zu MiB of the same source, in a folder of its own.\n",
            largeBytes >> 20);
    if (!windowSkipped.isEmpty())
        std::printf("The real-window cases were skipped: %s.\n", qPrintable(windowSkipped));
    if (!valid) {
        std::fprintf(stderr, "vexlo_bench: a row's own figures are invalid (see the table)\n");
        return 1;
    }
    return 0;
}
