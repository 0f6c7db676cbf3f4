#pragma once

#include "assembling/NasmInvocation.h"
#include "assembling/NasmOutputMemo.h"
#include "platform/files/encodings/Encodings.h"

class CompilerGroup;
class NasmHints;
class QPlainTextEdit;

// Runs NASM to its end and shows what it prints in the memo, each of its lines one memo line,
// as the output arrives, within the memo's bounds (NasmOutputMemo). Meanwhile the window
// repaints but takes no input, so no other command runs; after a second a modal box offers to
// stop NASM, which ends NASM's whole process group. The memo ends with "编译已中止。" when it
// was stopped, with the exit code or the signal when NASM failed or crashed, and shows
// "编译完成。" when NASM ended cleanly without printing anything; when NASM cannot be started
// the memo holds only the reason. Under each error or warning that hints explains goes its
// hint line. Output that is not UTF-8 is read in codePage. The group stays with the caller,
// which ends what is left of it when the window goes. A run that does not succeed leaves none of
// the invocation's outputs that it wrote. With NasmOutputMemo::Start::Append the output goes on
// under what the memo holds. True when NASM ran to its end and exited with 0.
bool RunNasm(const NasmInvocation& invocation, QPlainTextEdit* memo, CompilerGroup& group,
             const NasmHints& hints, unsigned codePage = SystemCodePage(),
             NasmOutputMemo::Start start = NasmOutputMemo::Start::Clear);
