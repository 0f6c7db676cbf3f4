#include "Bench.h"
#include "Inputs.h"

#include "mainwindow/Unit1.h"
#include "platform/editor/SourceEditor.h"

#include <Qsci/qsciscintilla.h>

#include <QCoreApplication>
#include <QElapsedTimer>

namespace {

using Sci = QsciScintillaBase;

// Words typed per sample: one key alone is too short to time on a shared machine.
constexpr int WordsPerSample = 4;
// The first letters of the labels clear_screen_N that the source defines all through, and of
// no instruction: the third letter brings up the list of labels near the caret.
const char WordStart[] = "cle";

// A fresh line at the end of the text, untimed, so that what is typed next starts a word there.
void NewLineAtEnd(QsciScintilla* editor) {
    editor->SendScintilla(Sci::SCI_DOCUMENTEND);
    Press(editor, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
}

// Types the three letters of a word on lines of their own, each word at a new place so that the
// labels are gathered anew as for a word the user starts; the milliseconds per letter. The list
// each word brings up is closed untimed.
double TypeWordStarts(QsciScintilla* editor) {
    double ms = 0;
    for (int word = 0; word < WordsPerSample; ++word) {
        NewLineAtEnd(editor);
        QElapsedTimer timer;
        timer.start();
        for (const char* letter = WordStart; *letter; ++letter)
            Press(editor, Qt::Key_A + (*letter - 'a'), Qt::NoModifier, QString(QChar(*letter)));
        ms += Milliseconds(timer);
        if (!editor->SendScintilla(Sci::SCI_AUTOCACTIVE))
            Fail("completion: no list after three letters of a label");
        editor->SendScintilla(Sci::SCI_AUTOCCANCEL);
    }
    return ms / (WordsPerSample * static_cast<int>(sizeof WordStart - 1));
}

// The same editor typing plain keys at the end of the text (the keystroke rows' keys) is the
// floor: completion must not make a letter cost more than any other key.
Row CompletionCase(const BenchSetup& setup, TForm1& form, const QString& file,
                   const std::string& size) {
    SourceEditor* ours = OpenInForm(form, file);
    // The first keys move Scintilla's gap to the end and fill the keyword list once.
    TypeWordStarts(ours);
    NewLineAtEnd(ours);
    TypeKeys(ours);
    Row row{"keystroke with completion, 3 letters of a label at the end of " + size +
                " (floor column: plain keys there)",
            "ms", 1.5};
    RunPair(
        setup.runs, [&] { return TypeWordStarts(ours); },
        [&] {
            NewLineAtEnd(ours);
            return TypeKeys(ours);
        },
        row);
    ours->setModified(false);
    form.MenuItem13Click();
    return row;
}

// A source of the given size made for the case.
Row SourceOfSize(const BenchSetup& setup, TForm1& form, std::size_t bytes,
                 const std::string& size) {
    const QString file = setup.path(QStringLiteral("sized.asm"));
    WriteFile(file, MakeSourceText(bytes));
    return CompletionCase(setup, form, file, size);
}

} // namespace

void RunCompletionCases(const BenchSetup& setup, TForm1& form, std::vector<Row>& rows) {
    const Row large = CompletionCase(setup, form, setup.path("utf8.asm"), setup.size());
    rows.push_back(large);
    // Past twice the label window the labels come from the same stretch of text in any file:
    // 1 MiB is the comparison for the large file's letters.
    const Row mebibyte = SourceOfSize(setup, form, 1 << 20, "1 MiB");
    rows.push_back(mebibyte);
    rows.push_back(SourceOfSize(setup, form, 40 << 10, "40 KiB"));
    Row spread{"keystroke with completion, " + setup.size() +
                   " against 1 MiB (ours; floor column: 1 MiB)",
               "ms", 1.5};
    spread.ours = large.ours;
    spread.floor = mebibyte.ours;
    rows.push_back(spread);
}
