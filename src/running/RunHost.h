#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <string>

class QWidget;

// The emulators as the user set them (选项 > 设置模拟器路径…; empty: the default program on
// PATH), and the folder a relative path is taken against.
struct EmulatorSettings {
    std::string qemu;
    std::string dosBox;
    std::filesystem::path startupFolder;
};

// What running and debugging need of the window they live in: the assembly of the active
// source, the questions and notices, the status bar and the output panel.
class RunHost {
public:
    virtual ~RunHost() = default;

    // Saves the active document if needed and assembles it, these arguments going to NASM
    // besides its own: its file name when NASM exited 0, else empty (the window has told why).
    virtual QString assembleActive(const QStringList& nasmArguments) = 0;
    // Saves the active document as 保存 does: false when it was not written (the window has
    // told why).
    virtual bool saveActive() = 0;
    // The binary NASM writes for the source.
    virtual QString assembledBinary(const QString& source) const = 0;
    // The file of the active document; empty when there is none or it was never saved.
    virtual QString activeFile() const = 0;
    // Saves those of the files that are open with changes. False when one was not saved (the
    // window has told why, or the user declined).
    virtual bool saveFiles(const QStringList& files) = 0;
    // Assembles the sources of a disk layout one after another, each under its heading
    // (LayoutAssemblyHeading) in the output panel and the lines their messages name marked,
    // stopping at the first that fails. False then, or when no compiler is set (told). With
    // maps, NASM writes each source's map too, kept there by source: the debugger's listings.
    virtual bool assembleSources(const QStringList& sources,
                                 QHash<QString, QByteArray>* maps = nullptr) = 0;
    // A disk layout's error ("c08.disk:3: …") in the output panel, in place of its text, the
    // line it names marked in the layout's margin; folder holds the layout.
    virtual void showLayoutError(const QString& text, const QString& folder) = 0;
    // The page of the active document: closing it ends what was started from it.
    virtual QWidget* activePage() const = 0;
    // A question answered 是 or 否, 否 the default.
    virtual bool ask(const QString& question) = 0;
    virtual void tell(const QString& notice) = 0;
    virtual void showStatus(const QString& text) = 0;
    // The keyboard back to the active document's text.
    virtual void focusActiveEditor() = 0;
    // Read at every run, so that a path set a moment ago counts.
    virtual EmulatorSettings emulators() const = 0;
    // A program's run in the output panel: its start, its output as it comes, its end.
    virtual void runBegins() = 0;
    virtual void runOutput(const QByteArray& bytes) = 0;
    virtual void runEnded(const QString& closingLine) = 0;
};
