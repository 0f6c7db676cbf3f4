#pragma once

#include <QFont>

#include <optional>

class QFontDialog;

// The editing component has no strike-out for its styles, so the dialog must not offer one.
void HideStrikeOut(QFontDialog* dialog);

// Lets the user choose the editor font with dialog, starting on the face and size the editors
// show (editors: the stored font with its fallback) in the style last confirmed, and stores the
// name and size chosen. Nothing when the user cancels.
std::optional<QFont> ChooseEditorFont(QFontDialog* dialog, const QFont& editors);
