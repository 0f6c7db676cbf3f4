#pragma once

#include <QFont>

#include <optional>

class QFontDialog;

// Lets the user choose the editor font with dialog, starting on the stored font name at
// pointSize, and stores the name and size chosen. Nothing when the user cancels.
std::optional<QFont> ChooseEditorFont(QFontDialog* dialog, int pointSize);
