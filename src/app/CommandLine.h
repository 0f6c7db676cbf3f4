#pragma once

#include <QStringList>

// `vexlo [FILE...]`, with --help and --version.

// The name and version that --version prints and the user's configuration folder is named by.
void NameApplication();

// Answers --help and --version, printing and ending the program, before anything needs a
// display: they work in a terminal without one. Returns when the window is wanted.
void AnswerInformationRequests(int argc, char* argv[]);

// The files named on the command line of the running application, absolute against the current
// folder. A wrong command line ends the program with the reason and the usage.
QStringList FilesToOpen();
