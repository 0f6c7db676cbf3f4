#pragma once

class QFileDialog;

// The name filter of NASM sources, offered first when a document is saved.
inline constexpr const char* AssemblySourceFilter = "汇编源文件 (*.asm *.inc *.s *.nasm)";
// Disk layouts, the text files that say which program goes to which sector, offered next.
inline constexpr const char* DiskLayoutFilter = "磁盘布局 (*.disk)";

// The open and save dialogs' columns (size, type, date) take the width of what they show.
void FitColumnsToContent(QFileDialog* dialog);

// Assembly sources first, then all files. With the first filter chosen, a name typed without
// an extension gets ".asm"; the dialog asks before replacing under that full name.
void OfferAssemblySources(QFileDialog* dialog);

// Hides the name field's completion list, which its popup would otherwise keep showing over
// the window once the dialog has closed.
void CloseCompletionList(QFileDialog* dialog);
