#pragma once

#include <QStringList>

#include <functional>

class OrphanedSession;
class Questions;

// What a start does with a save whose writer was ended half-way, as its marker and the files on
// disk show it.
enum class InterruptedSaveStep {
    Forget,       // nothing is left to do, or nothing there is provably the save's: the marker goes
    RemoveBeside, // the file was not touched yet, or holds all of the save: what the save made
                  // beside it goes
    Ask,          // the file was being written into and holds neither text whole: put the kept
                  // copy back, or keep both
    LeaveCopy,    // the kept copy cannot go back (the file is gone or another now): it stays
};

struct InterruptedSaveFacts {
    bool inPlace = false;      // the file was written into, its old content kept beside it
    bool besideIsOurs = false; // the file beside has the name the save gave it, and its writer
                               // no longer runs
    bool besideExists = false;
    qint64 besideSize = 0;
    qint64 size = 0;       // the file's length when the save began
    bool sameFile = false; // the file has the identity it had then
    qint64 newSize = 0;    // the length the save gives it, -1 when the length tells nothing
    qint64 fileSize = 0;   // its length now
    // Read only where the lengths leave the question open, since it takes reading the file:
    bool fileHoldsOld = false; // it holds the kept copy's bytes: nothing was written into it
    bool fileHoldsNew = false; // it holds what saving a text the window kept for recovery
                               // writes: the save came to its end
};

InterruptedSaveStep DecideInterruptedSave(const InterruptedSaveFacts& facts);

// Settles the saves whose markers are in the folder of a window that no longer runs: what
// provably is its own and unused is removed, and for a file left half-written the user is
// asked whether its kept copy goes back into it (through the save that keeps the file's
// identity) or both stay. A file that holds the kept copy or a text the window kept for
// recovery, byte for byte, is whole and not asked about. Every marker goes, but for the one
// being asked about when ending() turns true: the program ends meanwhile, and the next start
// asks again. The failures, each with its file's name and the system's reason.
QStringList SettleInterruptedSaves(const OrphanedSession& orphan, Questions& questions,
                                   const std::function<bool()>& ending = {});
