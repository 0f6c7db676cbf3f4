/*
 * Runs NASM on a source and shows its messages in a memo, then marks the open documents.
 * AssembleFile serves a single source and begins a new navigation run; AssembleOneOf serves one of
 * several, puts a heading first and does not call beginRun.
 */
#include "assembling/AssembleFile.h"

#include "assembling/MessageNavigation.h"
#include "assembling/NasmInvocation.h"
#include "assembling/NasmRun.h"

#include <QPlainTextEdit>

bool AssembleFile(const std::string& compiler, const QString& fileName,
                  MessageNavigation& navigation, QPlainTextEdit* memo, CompilerGroup& group,
                  const NasmHints& hints, const QStringList& extraArguments) {
    NasmInvocation invocation = MakeNasmInvocation(compiler, fileName);
    invocation.arguments += extraArguments;
    navigation.beginRun(invocation.workingFolder);
    const bool succeeded = RunNasm(invocation, memo, group, hints);
    // Done after a failure too, since that is when there are errors to mark.
    navigation.markOpenDocuments();
    return succeeded;
}

bool AssembleOneOf(const std::string& compiler, const QString& fileName, const QString& heading,
                   MessageNavigation& navigation, QPlainTextEdit* memo, CompilerGroup& group,
                   const NasmHints& hints, const QStringList& extraArguments) {
    memo->appendPlainText(heading);
    NasmInvocation invocation = MakeNasmInvocation(compiler, fileName);
    invocation.arguments += extraArguments;
    // Append keeps the heading just written and the messages of the sources before it.
    const bool succeeded =
        RunNasm(invocation, memo, group, hints, SystemCodePage(), NasmOutputMemo::Start::Append);
    navigation.markOpenDocuments();
    return succeeded;
}
