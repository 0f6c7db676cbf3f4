#pragma once

#include "Measure.h"

#include <QString>
#include <Qt>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

class QsciScintilla;
class QWidget;
class SourceEditor;
class TForm1;

// What every case needs: the folder with the inputs (the current folder, holding asm8086.xml
// and vexlo2.ini as the editor's start-up folder does) and how often to measure.
struct BenchSetup {
    QString folder;
    std::size_t fileBytes = 0;
    int runs = 5;
    int startupRuns = 11;
    QString nasm;
    QString path(const QString& name) const { return folder + QLatin1Char('/') + name; }
    // "100 MiB": the size of the large inputs, for the names of the cases.
    std::string size() const { return std::to_string(fileBytes >> 20) + " MiB"; }
};

// Opening, saving and detection, in this process, on the shown main window.
void RunFileCases(const BenchSetup& setup, TForm1& form, std::vector<Row>& rows);

// In a window of its own, which keeps recovery files from then on: the longest pause a
// keystroke sees while a large document is kept for recovery after every key, and the CPU per
// key of typing with pauses, each followed by the keeping, at the end of a large document and
// of a small one.
void RunRecoveryCases(const BenchSetup& setup, TForm1& form, std::vector<Row>& rows);

// The largest file: open, keystrokes at its end, save.
void RunLargeFileCases(const BenchSetup& setup, TForm1& form, std::vector<Row>& rows);

// Keystrokes, jumps, search and replace in a large document.
void RunEditingCases(const BenchSetup& setup, TForm1& form, std::vector<Row>& rows);

// Three letters of a label typed with completion at the end of a large and of a small source,
// beside plain keys in the same place.
void RunCompletionCases(const BenchSetup& setup, TForm1& form, std::vector<Row>& rows);

// Files of one long line: opening one of 20 MiB, typing at the end of lines of 1 to 16 MiB.
void RunLongLineCases(const BenchSetup& setup, TForm1& form, std::vector<Row>& rows);

// Opens the file in the window; its editor, active.
SourceEditor* OpenInForm(TForm1& form, const QString& file);

// A key as the user's keyboard sends it, and everything it makes the window do: the change,
// styling and the repaint.
void Press(QWidget* editor, int key, Qt::KeyboardModifiers modifiers, const QString& text);

// Types characters at the caret, each key with its repaint; the milliseconds per key. One key
// alone is too short to time against the noise of a shared machine, but a bare editor takes
// seconds a key far into a large text.
constexpr int KeysPerSample = 10;
double TypeKeys(QsciScintilla* editor, int keys = KeysPerSample);

// NASM's output into the memo, in this process.
void RunAssembleCase(const BenchSetup& setup, TForm1& form, std::vector<Row>& rows);

// A boot sector run from 运行 to its first output, and the screen refresh's CPU while it idles,
// each beside QEMU started alone with the same options.
void RunProgramCases(const BenchSetup& setup, TForm1& form, std::vector<Row>& rows);

// 运行 on a layout of a 60 MB hard disk with an MBR and a user program at LBA 100, from the
// command to the user program's first port E9h byte in the panel, beside the same boot done by
// hand: the disk written with dd, QEMU started alone with the same options.
void RunDiskCases(const BenchSetup& setup, TForm1& form, std::vector<Row>& rows);

// One 单步进入 of a stopped debugging session, from the command to the registers dock updated,
// beside the same round trips to QEMU's debug stub by a bare client.
void RunDebugCases(const BenchSetup& setup, TForm1& form, std::vector<Row>& rows);
// The same for a .COM program in DOSBox's debugger, beside the same pipe round trips by a bare
// client of DOSBox started alone.
void RunDosDebugCases(const BenchSetup& setup, TForm1& form, std::vector<Row>& rows);

// Start-up and memory, each sample in a child process of this program.
void RunStartupCase(const BenchSetup& setup, std::vector<Row>& rows);
void RunMemoryCase(const BenchSetup& setup, std::vector<Row>& rows);
// Peak memory of opening the file, typing at its end and saving it.
void RunLargeMemoryCase(const BenchSetup& setup, std::vector<Row>& rows);

// The installed program in windows of a virtual X server: opening, memory, typing and
// start-up. Returns why the cases were skipped, or nothing once they ran.
QString RunWindowCases(const BenchSetup& setup, std::vector<Row>& rows);

// The child processes' side; start is taken at the top of main().
int StartupChild(int argc, char** argv, bool ours, std::chrono::steady_clock::time_point start);
// With edit, the child also types at the end of the text and saves it.
int MemoryChild(int argc, char** argv, bool ours, const QString& fileName, bool edit);
// A bare window with one QsciScintilla, open until it is ended.
int BareWindowChild(int argc, char** argv);
