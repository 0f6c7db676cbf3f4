#include "Bench.h"
#include "Inputs.h"

#include "documents/RecoveryFile.h"
#include "documents/RecoveryWriter.h"
#include "mainwindow/Unit1.h"
#include "platform/editor/SourceEditor.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>

namespace {

using Sci = QsciScintillaBase;

constexpr int KeepTimeoutMs = 5 * 60 * 1000;
constexpr int TypingMs = 2000;
constexpr int PauseMs = 1000;
constexpr int PausedKeys = 10;
constexpr int IdleSampleMs = 2000;

// The window runs as it does while the user does nothing.
void Pause(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// User and system time of this process, every thread, and of the children it has waited for
// (the recovery writer's), in milliseconds.
double CpuWithChildrenMs() {
    const auto ms = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_usec) / 1e3;
    };
    rusage self{};
    rusage children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    return ms(self.ru_utime) + ms(self.ru_stime) + ms(children.ru_utime) + ms(children.ru_stime);
}

double NowMs() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Moves Scintilla's gap to the caret without changing the text: a range that spans the gap is
// handed out whole. The first key after a jump or a save would otherwise move it, at a cost
// that has nothing to do with keeping the text.
void GapToCaret(QsciScintilla* editor) {
    const long caret = editor->SendScintilla(Sci::SCI_GETCURRENTPOS);
    const long length = editor->SendScintilla(Sci::SCI_GETLENGTH);
    editor->SendScintilla(Sci::SCI_GETRANGEPOINTER, static_cast<unsigned long>(caret),
                          length - caret);
}

// The longest of the keys typed one at a time for two seconds.
double LongestKey(QsciScintilla* editor) {
    QElapsedTimer typing;
    typing.start();
    double longest = 0;
    while (typing.elapsed() < TypingMs)
        longest = std::max(longest, TypeKeys(editor, 1));
    return longest;
}

QString RecoveryFileOf(const QString& root, const TDocWin& doc) {
    const QStringList sessions =
        QDir(root).entryList({QStringLiteral("session-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    if (sessions.size() != 1)
        Fail("recovery: " + std::to_string(sessions.size()) + " session folders under " +
             root.toStdString());
    return QStringLiteral("%1/%2/%3.recovery").arg(root, sessions.first()).arg(doc.RecoveryId);
}

bool Holds(const std::string& text, const std::array<std::string_view, 2>& pieces) {
    return text.size() == pieces[0].size() + pieces[1].size() &&
           std::string_view(text).substr(0, pieces[0].size()) == pieces[0] &&
           std::string_view(text).substr(pieces[0].size()) == pieces[1];
}

// Lets the window run until its writes are over and the document's recovery file gives back
// the editor's text; the bench stops when that does not happen in time. The CPU figure and the
// time are taken just before the read that found it, so that the bench's own reading is not
// counted.
struct Kept {
    double cpuMs = 0;
    double atMs = 0;
};

Kept WaitUntilKept(TForm1& form, const QString& root, const TDocWin& doc) {
    const auto* writer = form.findChild<RecoveryWriter*>();
    if (!writer)
        Fail("recovery: the window keeps nothing");
    const QString file = RecoveryFileOf(root, doc);
    QElapsedTimer waited;
    waited.start();
    std::pair<qint64, QDateTime> seen;
    while (waited.elapsed() < KeepTimeoutMs) {
        Pause(50);
        const QFileInfo info(file);
        if (writer->isRunning() || !info.exists() ||
            seen == std::pair(info.size(), info.lastModified()))
            continue;
        seen = {info.size(), info.lastModified()};
        const Kept kept{CpuWithChildrenMs(), NowMs()};
        const std::optional<RecoveryRecord> record = ReadRecoveryFile(file);
        if (record && record->condition == RecoveryCondition::Whole &&
            Holds(record->text, doc.Editor->contentsAroundGap()))
            return kept;
    }
    Fail("recovery: " + file.toStdString() + " did not come to hold the text");
}

// The CPU of keys typed at the end of the file, a pause after each in which the window keeps
// the text, per key: its writer's children and threads included, the window's CPU while it
// idles (measured before) taken out. The document's first change, whose keep writes the text
// whole as the first after every open or save does, is typed and kept before.
double PausedKeysCpu(TForm1& form, const QString& root, const QString& file) {
    SourceEditor* editor = OpenInForm(form, file);
    TDocWin& doc = *form.ActiveDoc();
    editor->SendScintilla(Sci::SCI_DOCUMENTEND);
    TypeKeys(editor, 1);
    WaitUntilKept(form, root, doc);

    const double idleFrom = CpuWithChildrenMs();
    const double idleStart = NowMs();
    Pause(IdleSampleMs);
    const double idleRate = (CpuWithChildrenMs() - idleFrom) / (NowMs() - idleStart);

    const double before = CpuWithChildrenMs();
    const double start = NowMs();
    for (int i = 0; i < PausedKeys; ++i) {
        TypeKeys(editor, 1);
        Pause(PauseMs);
    }
    // Until every key is kept.
    const Kept kept = WaitUntilKept(form, root, doc);
    const double cpu = kept.cpuMs - before - idleRate * (kept.atMs - start);
    editor->setModified(false);
    form.MenuItem13Click();
    return cpu / PausedKeys;
}

} // namespace

void RunRecoveryCases(const BenchSetup& setup, TForm1& form, std::vector<Row>& rows) {
    TForm1 recovering;
    recovering.show();
    const QString root = setup.path(QStringLiteral("recovery"));
    recovering.StartRecovery(root);
    // Copies, since saving writes them.
    const QString oursFile = setup.path(QStringLiteral("recovery-ours.asm"));
    const QString floorFile = setup.path(QStringLiteral("recovery-floor.asm"));
    for (const QString& copy : {oursFile, floorFile}) {
        QFile::remove(copy);
        if (!QFile::copy(setup.path("utf8.asm"), copy))
            Fail("recovery: cannot copy utf8.asm");
    }

    // Every key is followed by keeping the text as soon as the last keeping is done. Each run
    // begins with a save, after which the document's text is kept afresh, as after the user's
    // own saves. The floor's document is open only for its own runs: the fork that makes the
    // first keep copies the page tables of the whole process, which the user's holds only one
    // such document in.
    recovering.RecoveryPause = std::chrono::milliseconds(1);
    const auto savedThenTyped = [](TForm1& window, SourceEditor* editor) {
        if (!window.DoSaveFile())
            Fail("recovery: the save failed");
        GapToCaret(editor);
        return LongestKey(editor);
    };
    const auto atMiddle = [](TForm1& window, const QString& file) {
        SourceEditor* editor = OpenInForm(window, file);
        editor->SendScintilla(Sci::SCI_GOTOLINE, editor->SendScintilla(Sci::SCI_GETLINECOUNT) / 2);
        return editor;
    };
    SourceEditor* ours = atMiddle(recovering, oursFile);
    Row longest{"longest keystroke while " + setup.size() + " is kept for recovery", "ms", 20,
                false};
    RunPair(
        setup.runs, [&] { return savedThenTyped(recovering, ours); },
        [&] {
            SourceEditor* floor = atMiddle(form, floorFile);
            const double ms = savedThenTyped(form, floor);
            floor->setModified(false);
            form.MenuItem13Click();
            return ms;
        },
        longest);
    rows.push_back(longest);
    // The same once the document's first keep is written: from then on each keep writes what
    // changed.
    Row kept{"longest keystroke while " + setup.size() +
                 " is kept for recovery, after its first keep",
             "ms", 20, false};
    RunPair(
        setup.runs,
        [&] {
            WaitUntilKept(recovering, root, *recovering.ActiveDoc());
            GapToCaret(ours);
            return LongestKey(ours);
        },
        [&] {
            SourceEditor* floor = atMiddle(form, floorFile);
            GapToCaret(floor);
            const double ms = LongestKey(floor);
            floor->setModified(false);
            form.MenuItem13Click();
            return ms;
        },
        kept);
    rows.push_back(kept);
    WaitUntilKept(recovering, root, *recovering.ActiveDoc());
    ours->setModified(false);
    recovering.MenuItem13Click();
    QFile::remove(floorFile);

    recovering.RecoveryPause = std::chrono::milliseconds(PauseMs / 2);
    const QString small = setup.path(QStringLiteral("recovery-small.asm"));
    WriteFile(small, MakeSourceText(40 * 1024));
    Row paused{"CPU per key at the end of " + setup.size() +
                   " typed with 1 s pauses, keeping for recovery included (floor column: the "
                   "same at 40 KiB)",
               "ms", 1.5};
    RunPair(
        setup.runs, [&] { return PausedKeysCpu(recovering, root, oursFile); },
        [&] { return PausedKeysCpu(recovering, root, small); }, paused);
    rows.push_back(paused);
    QFile::remove(oursFile);
}
