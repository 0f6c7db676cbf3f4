#pragma once

#include "assembling/NasmInvocation.h"
#include "platform/encodings/Encodings.h"

class QPlainTextEdit;

// Runs NASM to its end and shows what it prints in the memo, each of its lines one memo line,
// as the output arrives. Meanwhile the window repaints but takes no input, so no other command
// runs; after a second a modal box offers to stop NASM. When NASM prints nothing the memo
// shows "编译完成。", when it was stopped the memo ends with "编译已中止。", and when it cannot
// be started the memo holds only the reason. Output that is not UTF-8 is read in codePage.
void RunNasm(const NasmInvocation& invocation, QPlainTextEdit* memo,
             unsigned codePage = SystemCodePage());
