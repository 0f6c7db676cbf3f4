#include "Bench.h"
#include "Floors.h"
#include "Inputs.h"

#include "editing/TextSearch.h"
#include "mainwindow/Unit1.h"
#include "platform/editor/SourceEditor.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QKeyEvent>
#include <QSet>
#include <QTabWidget>

#include <cstdint>
#include <cstdio>
#include <memory>

namespace {

using Sci = QsciScintillaBase;

// A bare editor holding the text as the floors have it: no lexer, undo collection on.
std::unique_ptr<QsciScintilla> FloorEditor(QWidget& window, std::string_view text) {
    // The window is the parent, but the returned pointer owns the editor. It must go before the
    // window does, or the window would delete the editor first.
    auto editor = std::make_unique<QsciScintilla>(&window);
    editor->setUtf8(true);
    AppendWithoutUndo(editor.get(), text);
    // Turned on after the text is in, so that typing records undo steps as usual while loading the
    // text leaves none. CheckOneUndoStep relies on that.
    editor->SendScintilla(Sci::SCI_SETUNDOCOLLECTION, true);
    editor->resize(window.size());
    editor->show();
    QCoreApplication::processEvents();
    return editor;
}

// Lines count from 0. Running the event loop here keeps the scroll and its repaint out of the next
// timing.
void GoToLine(QsciScintilla* editor, long line) {
    editor->SendScintilla(Sci::SCI_GOTOLINE, line);
    QCoreApplication::processEvents();
}

Row KeystrokeCase(const BenchSetup& setup, const char* where, QsciScintilla* ours,
                  QsciScintilla* floor, long line) {
    Row row{std::string("keystroke, ") + where + " line of " + setup.size(), "ms", 1.5};
    GoToLine(ours, line);
    GoToLine(floor, line);
    // The first key after a jump moves Scintilla's gap there, in both editors alike.
    TypeKeys(ours);
    // The caret is not moved back between samples, so every sample goes on typing where the last
    // one ended.
    TypeKeys(floor);
    RunPair(
        setup.runs, [&] { return TypeKeys(ours); }, [&] { return TypeKeys(floor); }, row);
    return row;
}

void KeystrokeCases(const BenchSetup& setup, TForm1& form, QWidget& window, const std::string& text,
                    std::vector<Row>& rows) {
    SourceEditor* ours = OpenInForm(form, setup.path("utf8.asm"));
    const auto floor = FloorEditor(window, text);
    const long lines = ours->SendScintilla(Sci::SCI_GETLINECOUNT);
    // One line number is used for both editors, so their counts must agree before any key is
    // typed.
    if (lines != floor->SendScintilla(Sci::SCI_GETLINECOUNT))
        Fail("keystrokes: the editors hold different line counts");
    const Row first = KeystrokeCase(setup, "first", ours, floor.get(), 0);
    rows.push_back(first);
    // Line numbers start at 0: with 1001 lines the middle is 500 and the last is 1000. The three
    // places share the same two editors, so the keys typed at one are still in the text at the
    // next.
    rows.push_back(KeystrokeCase(setup, "middle", ours, floor.get(), lines / 2));
    const Row last = KeystrokeCase(setup, "last", ours, floor.get(), lines - 1);
    rows.push_back(last);
    // The same editor against itself: a keystroke must not cost more further into the file.
    Row spread{"keystroke, last line against first (ours; floor column: first line)", "ms", 1.5};
    // Filled by hand from two finished rows, with no new measurement: 0.6 ms on the last line
    // against 0.4 ms on the first is a ratio of 1.5.
    spread.ours = last.ours;
    spread.floor = first.ours;
    rows.push_back(spread);
    // Both editors began with the same text and take one-byte keys, so equal sizes show that
    // neither side missed a key. This holds only while both are sent the same number.
    if (ours->contents().size() != EditorBytes(floor.get()).size())
        Fail("keystrokes: the editors hold different texts");
    ours->setModified(false);
    form.MenuItem13Click();
}

// The jump to the end and back of a document just opened, so that nothing is styled yet.
void JumpCase(const BenchSetup& setup, TForm1& form, QWidget& window, const std::string& text,
              std::vector<Row>& rows) {
    Row row{"Ctrl+End then Ctrl+Home, " + setup.size() + " just opened", "ms", 1.5};
    // The timer starts inside, so opening the document is not counted. Press runs the event loop,
    // so the repaint at each end is.
    const auto jump = [](QsciScintilla* editor) {
        QElapsedTimer timer;
        timer.start();
        Press(editor, Qt::Key_End, Qt::ControlModifier, QString());
        const long length = editor->SendScintilla(Sci::SCI_GETLENGTH);
        if (editor->SendScintilla(Sci::SCI_GETCURRENTPOS) != length)
            Fail("Ctrl+End did not reach the end");
        Press(editor, Qt::Key_Home, Qt::ControlModifier, QString());
        return Milliseconds(timer);
    };
    // Each sample opens the text afresh, because a jump leaves styling behind that would make the
    // next one cheaper. The floor's editor is a temporary that lives until jump has returned.
    // Jumping changes no text, so nothing needs to be marked unmodified.
    RunPair(
        setup.runs,
        [&] {
            const double ms = jump(OpenInForm(form, setup.path("utf8.asm")));
            form.MenuItem13Click();
            return ms;
        },
        [&] { return jump(FloorEditor(window, text).get()); }, row);
    rows.push_back(row);
}

// The label of the routine that starts 90% into the text, which occurs once.
QString LabelAt90Percent(const std::string& text) {
    const std::string prefix = "clear_screen_";
    // Dividing before multiplying keeps the product within the text size: 1005 bytes give 100 * 9
    // = 900. If nothing is found, the search for the colon starts at npos and fails too, so both
    // can be tested together below.
    const std::size_t at = text.find(prefix, text.size() / 10 * 9);
    const std::size_t end = text.find(':', at);
    if (at == std::string::npos || end == std::string::npos)
        Fail("no label 90% into the text");
    // The colon is kept so that the label matches its definition alone: "clear_screen_7:" is not
    // found inside "clear_screen_71:". With the label at 900 and its colon at 915, 16 characters
    // are taken.
    return QString::fromStdString(text.substr(at, end + 1 - at));
}

void FindCase(const BenchSetup& setup, TForm1& form, QWidget& window, const std::string& text,
              std::vector<Row>& rows) {
    const QString label = LabelAt90Percent(text);
    // A byte offset, which is also how Scintilla counts positions in UTF-8 text. Searching from
    // the start yields the first match, the one a search from the top of a fresh document must
    // select.
    const long expected = static_cast<long>(text.find(label.toStdString()));
    Row row{"find next, the match 90% into " + setup.size(), "ms", 1.5};
    const auto check = [&](QsciScintilla* editor) {
        if (editor->SendScintilla(Sci::SCI_GETSELECTIONSTART) != expected)
            Fail("find next selected the wrong text");
    };
    RunPair(
        setup.runs,
        [&] {
            SourceEditor* editor = OpenInForm(form, setup.path("utf8.asm"));
            QElapsedTimer timer;
            timer.start();
            const SearchResult found =
                FindNext(*editor, SearchQuery{label, true}, Direction::Forward);
            if (found.status != SearchResult::Found)
                Fail("find next found nothing");
            // Showing the selection, with the scroll to it, belongs to the time; checking the
            // position does not.
            QCoreApplication::processEvents();
            const double ms = Milliseconds(timer);
            check(editor);
            form.MenuItem13Click();
            return ms;
        },
        [&] {
            const auto editor = FloorEditor(window, text);
            QElapsedTimer timer;
            timer.start();
            // The flags are no regular expression, match case, no whole words and no wrapping. A
            // new editor has its caret at the start, so the search passes over the 90% before the
            // match.
            if (!editor->findFirst(label, false, true, false, false))
                Fail("the floor's find found nothing");
            QCoreApplication::processEvents();
            const double ms = Milliseconds(timer);
            check(editor.get());
            return ms;
        },
        row);
    rows.push_back(row);
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    // Going on one character after each match would count overlapping ones, "aa" twice in "aaa",
    // where a replacement finds one. "mov " cannot overlap itself, so the count equals the
    // replacements expected.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// The floor of replace all: Scintilla's own search and replace of the target, in one undo step.
// Its change notices are off: with them, QScintilla's accessibility counts the characters from
// the start of the text at every replacement, which would take hours for a million.
std::size_t FloorReplaceAll(QsciScintilla* editor, const std::string& what,
                            const std::string& with) {
    std::size_t count = 0;
    // The old mask is put back at the end because QScintilla depends on these notices to follow
    // changes of the text.
    const long mask = editor->SendScintilla(Sci::SCI_GETMODEVENTMASK);
    editor->SendScintilla(Sci::SCI_SETMODEVENTMASK, 0L);
    editor->SendScintilla(Sci::SCI_BEGINUNDOACTION);
    editor->SendScintilla(Sci::SCI_SETSEARCHFLAGS, Sci::SCFIND_MATCHCASE);
    editor->SendScintilla(Sci::SCI_SETTARGETSTART, 0L);
    editor->SendScintilla(Sci::SCI_SETTARGETEND, editor->SendScintilla(Sci::SCI_GETLENGTH));
    // A hit narrows the target to the match itself, so the replacement below touches exactly that
    // text. A negative result means no match is left.
    while (editor->SendScintilla(Sci::SCI_SEARCHINTARGET, what.size(), what.c_str()) >= 0) {
        editor->SendScintilla(Sci::SCI_REPLACETARGET, with.size(), with.c_str());
        // The search resumes behind the inserted text, so a replacement containing the searched
        // text is not matched again. The end must be set anew as well: the hit shrank the target,
        // and a replacement of another length would move the end of the document.
        editor->SendScintilla(Sci::SCI_SETTARGETSTART,
                              editor->SendScintilla(Sci::SCI_GETTARGETEND));
        editor->SendScintilla(Sci::SCI_SETTARGETEND, editor->SendScintilla(Sci::SCI_GETLENGTH));
        ++count;
    }
    editor->SendScintilla(Sci::SCI_ENDUNDOACTION);
    editor->SendScintilla(Sci::SCI_SETMODEVENTMASK, mask);
    return count;
}

// After replace all, one undo brings back the text as it was opened.
// The undo runs without change notices, for the reason the floor's replace all does.
void CheckOneUndoStep(QsciScintilla* editor, const std::string& text, const char* who) {
    const long mask = editor->SendScintilla(Sci::SCI_GETMODEVENTMASK);
    editor->SendScintilla(Sci::SCI_SETMODEVENTMASK, 0L);
    editor->SendScintilla(Sci::SCI_UNDO);
    editor->SendScintilla(Sci::SCI_SETMODEVENTMASK, mask);
    // An undo still on offer would mean that the replacement took several steps. Comparing all
    // bytes also catches an undo that brought back only part of the text.
    if (editor->SendScintilla(Sci::SCI_CANUNDO) || EditorBytes(editor) != text)
        Fail(std::string("replace all of ") + who + " was not one undo step");
}

void ReplaceCase(const BenchSetup& setup, TForm1& form, QWidget& window, const std::string& text,
                 std::vector<Row>& rows) {
    const std::string what = "mov ";
    const std::string with = "MOV ";
    // Counted once in the file's text, apart from either editor, so that both sides are held to
    // the same number.
    const std::size_t expected = Count(text, what);
    Row row{"replace all, " + std::to_string(expected) + " matches, one undo step, " + setup.size(),
            "ms", 1.5};
    RunPair(
        setup.runs,
        [&] {
            SourceEditor* editor = OpenInForm(form, setup.path("utf8.asm"));
            QElapsedTimer timer;
            timer.start();
            const long long count =
                ReplaceAll(*editor, SearchQuery{QString::fromStdString(what), true},
                           QString::fromStdString(with))
                    .replaced;
            // The repaint after the replacement is timed; the undo and the comparison of the whole
            // text come after the reading.
            QCoreApplication::processEvents();
            const double ms = Milliseconds(timer);
            if (static_cast<std::size_t>(count) != expected)
                Fail("replace all replaced " + std::to_string(count));
            CheckOneUndoStep(editor, text, "ours");
            editor->setModified(false);
            form.MenuItem13Click();
            return ms;
        },
        [&] {
            const auto editor = FloorEditor(window, text);
            QElapsedTimer timer;
            timer.start();
            const std::size_t count = FloorReplaceAll(editor.get(), what, with);
            QCoreApplication::processEvents();
            const double ms = Milliseconds(timer);
            if (count != expected)
                Fail("the floor replaced " + std::to_string(count));
            CheckOneUndoStep(editor.get(), text, "the floor");
            return ms;
        },
        row);
    rows.push_back(row);
}

// A text of one line of about the given size, as a minified or generated file has.
std::string OneLine(std::size_t bytes) {
    std::string line;
    line.reserve(bytes);
    while (line.size() < bytes)
        line += "db 0x55, 0xAA, \"文本\", 13, 10 ; ";
    // The loop above may overshoot, and this cut can fall inside a Chinese character.
    line.resize(bytes);
    // Drops trailing bytes until an ASCII one is last. If 文 (E6 96 87) is cut after two bytes, 96
    // goes as a continuation byte and E6 as a lead byte. Whole Chinese characters at the end go
    // too, so the line may be a few bytes short. The size asked for must be above 0, as back()
    // needs a character.
    while ((static_cast<unsigned char>(line.back()) & 0xC0) == 0x80 ||
           static_cast<unsigned char>(line.back()) >= 0xC0)
        line.pop_back();
    return line;
}

// One line of dwords that never repeat, as a table of random numbers has: no word of it recurs.
std::string OneLineOfUniqueWords(std::size_t bytes) {
    std::string line = "dd ";
    line.reserve(bytes + 16);
    char word[16];
    for (std::uint32_t i = 0; line.size() < bytes; ++i) {
        // Distinct for distinct i (an odd multiplier is invertible modulo 2^32), scattered.
        std::snprintf(word, sizeof word, "0x%08X, ", i * 2654435761u);
        line += word;
    }
    line.resize(bytes);
    return line;
}

// Notes which editors' text areas have been painted since it was last cleared.
class PaintWatch : public QObject {
public:
    // A filter on the application sees the events of editors that do not exist yet, which a filter
    // on one widget could not.
    PaintWatch() { qApp->installEventFilter(this); }
    ~PaintWatch() override { qApp->removeEventFilter(this); }

    void clear() { m_painted.clear(); }
    bool painted(const QsciScintilla* editor) const {
        // Scintilla's text is painted on the viewport, so that is the object the paint event
        // reaches, not the editor.
        return m_painted.contains(editor->viewport());
    }

private:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            m_painted.insert(watched);
        // False lets the event go on to its widget; true would swallow it.
        return false;
    }

    // Kept as bare addresses and not dereferenced. A later viewport may get the address of a
    // deleted one, so the set has to be cleared before each sample.
    QSet<const QObject*> m_painted;
};

// Has the editor's visible text painted, the long line laid out for it, unless the event loop
// has painted it already while the text came in: both editors are timed to the same first
// paint, and a second one would lay the whole line out again.
void PaintUnlessPainted(QsciScintilla* editor, const PaintWatch& watch) {
    // repaint() paints before it returns, whereas update() would merely queue the work and leave
    // it out of the timing.
    if (!watch.painted(editor))
        editor->viewport()->repaint();
}

Row OneLineOpenCase(const BenchSetup& setup, TForm1& form, QWidget& window, const std::string& line,
                    const std::string& name) {
    const QString file = setup.path("oneline.asm");
    WriteFile(file, line);
    Row open{"open, " + name + ", to its first paint", "ms", 1.25};
    PaintWatch watch;
    RunPair(
        setup.runs,
        [&] {
            QElapsedTimer timer;
            timer.start();
            watch.clear();
            PaintUnlessPainted(OpenInForm(form, file), watch);
            const double ms = Milliseconds(timer);
            form.MenuItem13Click();
            return ms;
        },
        [&] {
            QElapsedTimer timer;
            timer.start();
            watch.clear();
            Buffer bytes = ReadWhole(file);
            std::string_view view = bytes.view();
            auto editor = std::make_unique<QsciScintilla>(&window);
            editor->setUtf8(true);
            AppendWithoutUndo(editor.get(), view);
            AppendWithoutUndo(editor.get(), "\r\n");
            bytes = {};
            editor->resize(window.size());
            editor->show();
            QCoreApplication::processEvents();
            PaintUnlessPainted(editor.get(), watch);
            return Milliseconds(timer);
        },
        open);
    return open;
}

// A key at the end of one long line, where Scintilla lays out the whole line at each change.
Row OneLineKeyCase(const BenchSetup& setup, TForm1& form, QWidget& window, std::size_t mebibytes) {
    const std::string line = OneLine(mebibytes << 20);
    const QString file = setup.path("oneline.asm");
    WriteFile(file, line);
    // The editor ends every line with a break, the last one as well.
    SourceEditor* ours = OpenInForm(form, file);
    const auto floor = FloorEditor(window, line + "\r\n");
    Row key{"keystroke at the end of a " + std::to_string(mebibytes) + " MiB line", "ms", 1.5};
    for (QsciScintilla* editor : {static_cast<QsciScintilla*>(ours), floor.get()}) {
        editor->SendScintilla(Sci::SCI_GOTOPOS, static_cast<long>(line.size()));
        QCoreApplication::processEvents();
        TypeKeys(editor, 1);
    }
    RunPair(
        setup.runs, [&] { return TypeKeys(ours, 1); }, [&] { return TypeKeys(floor.get(), 1); },
        key);
    ours->setModified(false);
    form.MenuItem13Click();
    return key;
}

// The same samples against the bound of a second that the user waits for at most.
Row WithinASecond(Row row) {
    row.name += ", the same samples against a bound of its own";
    row.goalOnRatio = false;
    row.goal = 1000;
    return row;
}

} // namespace

SourceEditor* OpenInForm(TForm1& form, const QString& file) {
    form.DoLoadFile(file, QString());
    // Lets the window show and paint the new document, so that this work does not fall into a
    // caller's later timing.
    QCoreApplication::processEvents();
    return form.ActiveDoc()->Editor;
}

void Press(QWidget* editor, int key, Qt::KeyboardModifiers modifiers, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    // sendEvent delivers directly and returns when the key is handled, so the events can live on
    // the stack and the editor needs no keyboard focus. Repaints are queued, which is why the
    // event loop runs at the end.
    QApplication::sendEvent(editor, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(editor, &release);
    QCoreApplication::processEvents();
}

double TypeKeys(QsciScintilla* editor, int keys) {
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < keys; ++i)
        Press(editor, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    // The mean over all keys: 3 ms for 10 keys gives 0.3. keys must be above 0. The typed text
    // stays in the editor, and callers deal with it.
    return Milliseconds(timer) / keys;
}

void RunEditingCases(const BenchSetup& setup, TForm1& form, std::vector<Row>& rows) {
    QWidget floorWindow;
    // The same size as the tab area, so that both editors have about as much text to lay out and
    // paint.
    floorWindow.resize(form.PageControl1->size());
    floorWindow.show();
    QCoreApplication::processEvents();
    const std::string text = ReadFile(setup.path("utf8.asm"));
    KeystrokeCases(setup, form, floorWindow, text, rows);
    JumpCase(setup, form, floorWindow, text, rows);
    FindCase(setup, form, floorWindow, text, rows);
    ReplaceCase(setup, form, floorWindow, text, rows);
}

void RunLongLineCases(const BenchSetup& setup, TForm1& form, std::vector<Row>& rows) {
    QWidget floorWindow;
    floorWindow.resize(form.PageControl1->size());
    floorWindow.show();
    QCoreApplication::processEvents();
    const Row open =
        OneLineOpenCase(setup, form, floorWindow, OneLine(20u << 20), "20 MiB in one line");
    rows.push_back(open);
    rows.push_back(WithinASecond(open));
    // A line whose words never recur is laid out as the bare editor does: splitting it into its
    // words would make it dearer.
    rows.push_back(OneLineOpenCase(setup, form, floorWindow, OneLineOfUniqueWords(20u << 20),
                                   "20 MiB in one line of words that never recur"));
    for (const std::size_t mebibytes : {1, 4, 16})
        rows.push_back(OneLineKeyCase(setup, form, floorWindow, mebibytes));
    rows.push_back(WithinASecond(rows.back()));
}
