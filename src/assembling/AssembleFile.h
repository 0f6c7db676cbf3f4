#pragma once

#include <QString>
#include <QStringList>

#include <string>

class CompilerGroup;
class MessageNavigation;
class NasmHints;
class QPlainTextEdit;

// Assembles the saved file fileName with the compiler, shows NASM's output in memo, each
// message that hints explains with its hint line, and marks the lines its messages name in the
// open documents. The compiler's processes join group. extraArguments go to NASM after the
// usual ones. True when NASM exited with 0.
bool AssembleFile(const std::string& compiler, const QString& fileName,
                  MessageNavigation& navigation, QPlainTextEdit* memo, CompilerGroup& group,
                  const NasmHints& hints, const QStringList& extraArguments = {});
