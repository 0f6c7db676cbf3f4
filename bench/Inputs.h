#pragma once

#include <QString>

#include <cstddef>
#include <string>

// The bench's input files, made afresh in a temporary folder on every run.

// NASM source in UTF-8 with CR LF breaks and Chinese comments on about a third of its lines,
// cut at a line break once it reaches the given size.
std::string MakeSourceText(std::size_t bytes);

// The share of the text's bytes that are not ASCII.
double NonAsciiShare(const std::string& text);

// A source for which NASM prints the given number of warning lines.
std::string MakeWarningSource(int warnings);

void WriteFile(const QString& fileName, const std::string& bytes);
std::string ReadFile(const QString& fileName);
