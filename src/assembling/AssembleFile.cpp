#include "assembling/AssembleFile.h"

#include "assembling/MessageNavigation.h"
#include "assembling/NasmInvocation.h"
#include "assembling/NasmRun.h"

void AssembleFile(const std::string& compiler, const QString& fileName,
                  MessageNavigation& navigation, QPlainTextEdit* memo, CompilerGroup& group) {
    const NasmInvocation invocation = MakeNasmInvocation(compiler, fileName);
    navigation.beginRun(invocation.workingFolder);
    RunNasm(invocation, memo, group);
    navigation.markOpenDocuments();
}
