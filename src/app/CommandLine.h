#pragma once

#include <QStringList>

class QCommandLineParser;

// `vexlo [FILE...]`, with --help and --version, or `vexlo --run FILE [--timeout SECONDS]
// [--screen]` (CommandRun).

// Every option and argument, for --help and for each reader of the command line.
void DescribeCommandLine(QCommandLineParser& parser);
inline const QString RunOption = QStringLiteral("run");
inline const QString TimeoutOption = QStringLiteral("timeout");
inline const QString ScreenOption = QStringLiteral("screen");

// The name and version that --version prints and the user's configuration folder is named by.
void NameApplication();

// Answers --help and --version, printing and ending the program, before anything needs a
// display: they work in a terminal without one. Returns when the window is wanted.
void AnswerInformationRequests(int argc, char* argv[]);

// The files named on the command line of the running application, absolute against the current
// folder. A wrong command line ends the program with the reason and the usage.
QStringList FilesToOpen();
