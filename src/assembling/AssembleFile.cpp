#include "assembling/AssembleFile.h"

#include "assembling/MessageNavigation.h"
#include "assembling/NasmInvocation.h"
#include "assembling/NasmRun.h"

bool AssembleFile(const std::string& compiler, const QString& fileName,
                  MessageNavigation& navigation, QPlainTextEdit* memo, CompilerGroup& group,
                  const NasmHints& hints, const QStringList& extraArguments) {
    NasmInvocation invocation = MakeNasmInvocation(compiler, fileName);
    invocation.arguments += extraArguments;
    navigation.beginRun(invocation.workingFolder);
    const bool succeeded = RunNasm(invocation, memo, group, hints);
    navigation.markOpenDocuments();
    return succeeded;
}
