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

// One of several sources assembled in a row under one navigation run (MessageNavigation::
// beginRun is the caller's): the heading goes under what the memo holds, then NASM's output
// with its hints, and the lines its messages name are marked. True when NASM exited with 0.
bool AssembleOneOf(const std::string& compiler, const QString& fileName, const QString& heading,
                   MessageNavigation& navigation, QPlainTextEdit* memo, CompilerGroup& group,
                   const NasmHints& hints, const QStringList& extraArguments = {});
