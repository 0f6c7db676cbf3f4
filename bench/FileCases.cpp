/*
 * Times how long the form takes to open and save source files in several encodings, to type at the
 * end of a large one and to detect an encoding, each paired with a floor that does the same job
 * with little more than a bare QsciScintilla, ICU or memchr. Each measured pair goes through
 * RunPair into a Row appended to the caller's list. Around the timings, lengths or file sizes are
 * compared, so a fast result that lost or added text ends in Fail. The form works on its current
 * tab, so a document has to be current before it is saved, measured or closed.
 */
#include "Bench.h"
#include "Floors.h"
#include "Inputs.h"

#include "mainwindow/Unit1.h"
#include "platform/editor/SourceEditor.h"
#include "platform/files/encodings/Encodings.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QFileInfo>
#include <QTabWidget>

#include <cstring>

namespace {

struct Input {
    const char* label;
    QString file;
    QString encoding;    // handed to DoLoadFile; "" lets it guess
    const char* icuName; // the floor's converter, nullptr for UTF-8
    // A byte order mark at the start, which the editor's text leaves out as the floor must too.
    std::size_t markBytes = 0;
};

std::size_t ActiveLength(TForm1& form) {
    return form.ActiveDoc()->Editor->contents().size();
}

// The clock covers the load and the events it leaves pending, so the first showing of the text
// counts. Reading the length and closing the tab come after the clock is read, and closing each
// time keeps tabs from piling up over the samples.
double OursOpen(TForm1& form, const Input& input, std::size_t& length) {
    QElapsedTimer timer;
    timer.start();
    form.DoLoadFile(input.file, input.encoding);
    QCoreApplication::processEvents();
    const double ms = Milliseconds(timer);
    length = ActiveLength(form);
    form.MenuItem13Click(); // unmodified: closes without a question
    return ms;
}

double FloorOpen(QWidget& window, const Input& input, std::size_t& length) {
    QElapsedTimer timer;
    timer.start();
    Buffer bytes = ReadWhole(input.file);
    // Three times the input is room enough for the UTF-8: a two-byte GBK character or UTF-16 unit
    // becomes at most three bytes, and an ASCII byte in GBK stays one. The mark is cut off first;
    // converted along, it would add three bytes and the lengths would no longer match.
    if (input.icuName)
        bytes = IcuConvert(input.icuName, "UTF-8", bytes.view().substr(input.markBytes),
                           bytes.size * 3);
    auto* editor = new QsciScintilla(&window);
    editor->setUtf8(true);
    AppendWithoutUndo(editor, bytes.view());
    // Lets go of the file's bytes before the editor is shown, since the editor now holds its own
    // copy; the release is part of the timed work.
    bytes = {};
    editor->resize(window.size());
    editor->show();
    QCoreApplication::processEvents();
    const double ms = Milliseconds(timer);
    length = EditorBytes(editor).size();
    // Deleted only after the clock is read, so tearing the editor down is not charged to the
    // floor.
    delete editor;
    return ms;
}

void OpenCases(const BenchSetup& setup, TForm1& form, QWidget& window,
               const std::vector<Input>& inputs, std::vector<Row>& rows) {
    for (const Input& input : inputs) {
        Row row{"open, " + setup.size() + " " + input.label, "ms", 1.25};
        std::size_t oursLength = 0;
        std::size_t floorLength = 0;
        RunPair(
            setup.runs, [&] { return OursOpen(form, input, oursLength); },
            [&] { return FloorOpen(window, input, floorLength); }, row);
        // Each sample overwrites its length, so this compares the last ones. The test for zero
        // catches the case where both editors stayed empty and would agree.
        if (oursLength != floorLength || oursLength == 0)
            Fail(row.name + ": the editors hold " + std::to_string(oursLength) + " and " +
                 std::to_string(floorLength) + " bytes");
        rows.push_back(row);
    }
}

struct SaveTarget {
    const char* label;
    QString file;
    QString encoding;
    const char* icuName; // nullptr: the editor's bytes are written as they are
    const char* mark;    // the byte order mark the file was read with, written back first
    QWidget* page = nullptr;
};

// The targets are taken by value because the page of each is filled in here.
void SaveCases(const BenchSetup& setup, TForm1& form, std::vector<SaveTarget> targets,
               std::vector<Row>& rows) {
    // Every document is opened before the first save is timed. Each load makes its own tab
    // current, so the page is noted at once, before the next load replaces it.
    for (SaveTarget& target : targets) {
        form.DoLoadFile(target.file, target.encoding);
        target.page = form.PageControl1->currentWidget();
    }
    for (const SaveTarget& target : targets) {
        form.PageControl1->setCurrentWidget(target.page);
        auto* editor = form.DocOf(target.page)->Editor;
        const QString floorFile = target.file + QStringLiteral(".floor");
        Row row{"save, " + setup.size() + " " + target.label, "ms", 1.25};
        RunPair(
            setup.runs,
            [&] {
                QElapsedTimer timer;
                timer.start();
                if (!form.DoSaveFile())
                    Fail(row.name + ": DoSaveFile did not write");
                return Milliseconds(timer);
            },
            [&] {
                QElapsedTimer timer;
                timer.start();
                // The floor takes its text from our own editor, so both sides write the same
                // document. Fetching and converting it are timed, as the form has to do both too.
                const std::string_view text = EditorBytes(editor);
                if (target.icuName) {
                    // Twice the size is enough: an ASCII byte grows to two in UTF-16LE, while a
                    // three-byte character shrinks to two there and in GBK.
                    const Buffer bytes = IcuConvert("UTF-8", target.icuName, text, text.size() * 2);
                    SaveWhole(floorFile, bytes.view(), target.mark);
                } else {
                    SaveWhole(floorFile, text);
                }
                return Milliseconds(timer);
            },
            row);
        // Only sizes are compared, so this catches lost or added bytes, such as a missing mark,
        // but not a wrong byte of the same length.
        if (QFileInfo(target.file).size() != QFileInfo(floorFile).size())
            Fail(row.name + ": the saved files differ in size");
        rows.push_back(row);
    }
    for (const SaveTarget& target : targets) {
        form.PageControl1->setCurrentWidget(target.page);
        form.MenuItem13Click();
    }
}

void DetectionCase(const BenchSetup& setup, const QString& file, std::vector<Row>& rows) {
    // Read once, outside both samples, so the disk has no part in the figures.
    const Buffer text = ReadWhole(file);
    Row row{"detection, " + setup.size() + " valid UTF-8", "ms", 3};
    RunPair(
        setup.runs,
        [&] {
            QElapsedTimer timer;
            timer.start();
            const std::string encoding = DetectTextEncoding(text.view(), "cp936");
            const double ms = Milliseconds(timer);
            if (encoding != "utf8")
                Fail("detection took the text for " + encoding);
            return ms;
        },
        [&] {
            QElapsedTimer timer;
            timer.start();
            // The byte FF never occurs in valid UTF-8, so memchr has to run through the whole
            // text: one plain pass over memory is the floor. Testing the result below also keeps
            // the call from being optimised away.
            const void* found = std::memchr(text.data.get(), 0xFF, text.size);
            const double ms = Milliseconds(timer);
            if (found)
                Fail("detection floor: FF found in UTF-8");
            return ms;
        },
        row);
    rows.push_back(row);
}

} // namespace

// The largest file: open it, type one key at its end, save it.
void RunLargeFileCases(const BenchSetup& setup, TForm1& form, std::vector<Row>& rows) {
    QWidget floorWindow;
    floorWindow.resize(form.PageControl1->size());
    floorWindow.show();
    QCoreApplication::processEvents();
    OpenCases(setup, form, floorWindow, {{"UTF-8", setup.path("utf8.asm"), QString(), nullptr}},
              rows);

    // The keys typed below get saved, so a copy takes them and utf8.asm stays as it was generated.
    const QString file = setup.path("save-utf8.asm");
    QFile::copy(setup.path("utf8.asm"), file);
    form.DoLoadFile(file, QString());
    auto* ours = form.ActiveDoc()->Editor;
    QElapsedTimer timer;
    Buffer bytes = ReadWhole(file);
    auto* floor = new QsciScintilla(&floorWindow);
    floor->setUtf8(true);
    AppendWithoutUndo(floor, bytes.view());
    bytes = {};
    // Switched on only after the text is in, so the typed keys are recorded for undo but the load
    // is not.
    floor->SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, true);
    floor->resize(floorWindow.size());
    floor->show();
    Row key{"keystroke at the end of " + setup.size(), "ms", 1.5};
    // One untimed key in each editor moves Scintilla's gap to the end first. The step back by 2
    // skips the final CR LF: in a text of 1000 bytes the caret goes to 998.
    for (QsciScintilla* editor : {static_cast<QsciScintilla*>(ours), floor}) {
        // At the end of the last line: typed after its break, the save would add one that
        // the floor does not write.
        editor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS,
                              editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH) - 2);
        QCoreApplication::processEvents();
        TypeKeys(editor, 1);
    }
    RunPair(
        setup.runs, [&] { return TypeKeys(ours, 1); }, [&] { return TypeKeys(floor, 1); }, key);
    rows.push_back(key);

    const QString floorFile = file + QStringLiteral(".floor");
    Row save{"save after the keystrokes, " + setup.size() + " utf8", "ms", 1.25};
    RunPair(
        setup.runs,
        [&] {
            timer.start();
            if (!form.DoSaveFile())
                Fail(save.name + ": DoSaveFile did not write");
            return Milliseconds(timer);
        },
        [&] {
            timer.start();
            SaveWhole(floorFile, EditorBytes(floor));
            return Milliseconds(timer);
        },
        save);
    rows.push_back(save);
    // This holds only if both editors received the same number of keys, so a change to the typing
    // above must treat them alike.
    if (QFileInfo(file).size() != QFileInfo(floorFile).size())
        Fail(save.name + ": the saved files differ in size");
    delete floor;
    // The save has left the document unmodified, so it closes without a question; closing before
    // saving would not.
    form.MenuItem13Click();
}

void RunFileCases(const BenchSetup& setup, TForm1& form, std::vector<Row>& rows) {
    QWidget floorWindow;
    floorWindow.resize(form.PageControl1->size());
    floorWindow.show();
    QCoreApplication::processEvents();

    const std::vector<Input> inputs = {
        {"UTF-8", setup.path("utf8.asm"), QString(), nullptr},
        {"GBK (cp936)", setup.path("gbk.asm"), QStringLiteral("cp936"), "windows-936-2000"},
        {"UCS-2 LE", setup.path("ucs2le.asm"), QString(), "UTF-16LE", 2},
    };
    OpenCases(setup, form, floorWindow, inputs, rows);

    // LF breaks cost their making CR LF for the editor, and no more: the floor is the same text
    // with CR LF, opened the same way.
    const Input lf{"UTF-8, LF", setup.path("utf8-lf.asm"), QString(), nullptr};
    Row lfRow{"open, " + setup.size() +
                  " UTF-8 with LF breaks (floor: the same text with CR LF, "
                  "opened by VEXLO)",
              "ms", 1.05};
    std::size_t lfLength = 0;
    std::size_t crlfLength = 0;
    // The floor is the first entry of inputs, which has to remain the UTF-8 text with CR LF;
    // another entry in its place would make the ratio meaningless.
    RunPair(
        setup.runs, [&] { return OursOpen(form, lf, lfLength); },
        [&] { return OursOpen(form, inputs.front(), crlfLength); }, lfRow);
    // Equal lengths show that each LF became CR LF: a file of 1000 lines is 1000 bytes shorter on
    // disk with LF, yet must fill the editor to the same length.
    if (lfLength != crlfLength || lfLength == 0)
        Fail(lfRow.name + ": the editors hold " + std::to_string(lfLength) + " and " +
             std::to_string(crlfLength) + " bytes");
    rows.push_back(lfRow);

    // Saving overwrites the file that was opened, so it is done on copies; the detection case
    // below still reads the untouched utf8.asm.
    for (const char* name : {"utf8.asm", "gbk.asm", "ucs2le.asm"})
        QFile::copy(setup.path(QString::fromLatin1(name)),
                    setup.path(QStringLiteral("save-") + QString::fromLatin1(name)));
    SaveCases(
        setup, form,
        {{"utf8", setup.path("save-utf8.asm"), QString(), nullptr, ""},
         {"cp936", setup.path("save-gbk.asm"), QStringLiteral("cp936"), "windows-936-2000", ""},
         {"ucs2le", setup.path("save-ucs2le.asm"), QString(), "UTF-16LE", "\xFF\xFE"}},
        rows);

    DetectionCase(setup, setup.path("utf8.asm"), rows);
}
