#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

// The program's settings, section "Options" of one INI file. The file is read once, answers every
// read from memory, and is rewritten whole by each setter before it returns. Values are UTF-8.

// The settings file could not be read or written, or holds a value that cannot be used. what() is
// UTF-8 text naming the file by its absolute path and giving the reason.
class SettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the settings file; a relative name is taken against the current folder at each access. A
// missing file is no error: the getters give their defaults and nothing is created until a setter
// runs, which makes the file and any missing folders on its path. A file that exists but cannot be
// read throws, and the setters then refuse to write over it for the rest of the run, so that what
// it holds is not replaced.
// A file that holds NUL bytes or bytes that are not UTF-8 is no settings file: it is read as
// empty and never written; the first setter says so once (it throws), and the settings of the
// run then live in memory.
// A FIFO, a device, a folder or a file far larger than any settings file counts as a file that
// cannot be read; it is refused before anything is read from it. The folder that is current at
// this call, at the program's start, is remembered as the start-up folder.
void OpenSettings(const std::filesystem::path& file = "vexlo2.ini");

// The folder the program started in, against which a relative compiler path is taken: never
// the source's folder, where a cloned repository could plant a program of that name.
std::filesystem::path StartupFolder();

// Setters put the value into memory first, so when the write fails (and they throw) the getters
// still give the new value and the next successful write stores it. A value with a line break is
// refused outright: it would come back from the file as a different value plus stray lines.
// When the file changed on disk since this store last read or wrote it (another window saved
// its settings), a setter reads it again and changes only its own value in what it found.
std::string GetCompilerPath();
void SetCompilerPath(const std::string& path);
// The emulators that run assembled programs: QEMU for boot images, DOSBox for .COM programs.
// Empty (the default) means the program of the usual name found on PATH.
std::string GetEmulatorPath();
void SetEmulatorPath(const std::string& path);
std::string GetDosEmulatorPath();
void SetDosEmulatorPath(const std::string& path);
// LineEnding, as settings/LineEndChoice reads it.
std::string GetLineEnding();
void SetLineEnding(const std::string& choice);
std::string GetRecentFiles();
void SetRecentFiles(const std::string& files);
// RecentlyOpened, which older versions pass over: the files last opened or saved, as
// settings/RecentlyOpened keeps them.
std::string GetRecentlyOpened();
void SetRecentlyOpened(const std::string& files);
// PanelSizes, which older versions pass over: the sizes the user gave the 屏幕, 寄存器 and 内存
// panels, as settings/PanelSizes writes them.
std::string GetPanelSizes();
void SetPanelSizes(const std::string& sizes);
std::string GetFontName();
void SetFontName(const std::string& name);
std::int32_t GetFontSize(); // throws when the stored text is not a whole 32-bit decimal number
void SetFontSize(std::int32_t size);
// ReferenceTips: whether resting the mouse on an instruction, register or directive shows the
// start of its reference entry. Only "0" turns the tips off; they are on by default.
bool GetReferenceTips();
void SetReferenceTips(bool shown);
