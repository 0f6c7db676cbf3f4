#pragma once

#include <QString>
#include <QStringList>

// Where the settings, the colouring rules and the explanations of NASM's messages are found. A
// start-up folder that holds them wins, so a portable set-up (everything in one folder) goes on
// working as it always did; an installed program started from a menu or from any project folder
// finds the user's and its own.

// vexlo2.ini in the current folder when one is there, else in the user's configuration folder
// (which need not exist yet). Absolute.
QString SettingsFile();

// asm8086.xml in the current folder, beside the executable, then in the installed data folder,
// in the order to try them. The data folder is found relative to the executable, so an
// installed tree may be moved as a whole.
QStringList SyntaxFiles();

// x86-reference.txt, the instruction reference, looked for in the same places in the same order.
QStringList ReferenceFiles();
// nasm-hints.txt, the explanations of NASM's messages, in the same places and order as
// asm8086.xml, so that a teacher's edited copy in the start-up folder wins.
QStringList HintFiles();
