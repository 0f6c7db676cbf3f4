#pragma once

#include <QString>

#include <string>

class CompilerGroup;
class MessageNavigation;
class QPlainTextEdit;

// Assembles the saved file fileName with the compiler, shows NASM's output in memo and marks
// the lines its messages name in the open documents. The compiler's processes join group.
void AssembleFile(const std::string& compiler, const QString& fileName,
                  MessageNavigation& navigation, QPlainTextEdit* memo, CompilerGroup& group);
