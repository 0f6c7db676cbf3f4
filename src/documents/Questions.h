#pragma once

#include <QString>

// The questions that saving, closing, reloading and quitting put to the user about a document,
// named by its caption. The window asks them with message boxes; the rules that decide when to
// ask them hold no window and are tested against answers given from a script.
class Questions {
public:
    // YesToAll and NoToAll answer for this document and every modified one after it; only the
    // question about one of several offers them.
    enum class Answer { Yes, No, Cancel, YesToAll, NoToAll };

    virtual ~Questions() = default;

    // The document has unsaved changes: save them first (Yes), close without (No), or stay
    // (Cancel).
    virtual Answer saveChanges(const QString& caption) = 0;
    // The same while more modified documents follow this one (at quitting): also save it and
    // all the rest (YesToAll), or none of them (NoToAll).
    virtual Answer saveChangesOfSeveral(const QString& caption) = 0;
    // Another program changed the file since it was read: write over it?
    virtual bool overwriteChangedFile(const QString& caption) = 0;
    // Characters that the encoding cannot hold would be lost: save anyway?
    virtual bool saveLosingCharacters(const QString& caption, const QString& encoding) = 0;
    // Bytes that could not be read in the encoding would be lost: save anyway?
    virtual bool saveDroppingBytes(const QString& caption, const QString& encoding) = 0;
    // The file's bytes hold NUL, and its breaks, made CR LF when it was read in the encoding,
    // would be written so: save anyway?
    virtual bool saveRewritingBreaks(const QString& caption, const QString& encoding) = 0;
    // Read the file again, giving up the unsaved changes?
    virtual bool discardChangesAndReload(const QString& caption) = 0;
    // Another program changed the file: read it again (losing the unsaved changes, when
    // modified says there are some)?
    virtual bool reloadChangedFile(const QString& caption, bool modified) = 0;
    // The list of open files could not be stored for the next start: quit anyway?
    virtual bool quitWithoutSettings(const QString& reason) = 0;
    // A save into the file was ended half-way, its content before the save kept whole in copy:
    // write the copy back into the file (Yes), or leave both as they are (No)?
    virtual bool putBackInterruptedSave(const QString& fileName, const QString& copy) = 0;
};
