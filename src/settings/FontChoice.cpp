#include "settings/FontChoice.h"

#include "settings/config.h"

#include <QFontDatabase>
#include <QFontDialog>

#include <cstdlib>

namespace {

// The font dialog finds a style by its name only, and the name made up from weight and slant
// ("Normal", "Bold") is missing in families that call their regular face "Book" or the like;
// the dialog would then open on the family's first style, often its oblique one. So the face
// of the family that is closest in weight, with the same slant, is named explicitly.
QFont WithFamilyStyleName(QFont font) {
    font.setStyleName(QString());
    const QString family = font.family();
    int bestDistance = -1;
    for (const QString& style : QFontDatabase::styles(family)) {
        // Oblique faces count as slanted here, as QFont::italic() counts them.
        const QFont face = QFontDatabase::font(family, style, font.pointSize());
        if (face.italic() != font.italic())
            continue;
        const int distance = std::abs(face.weight() - font.weight());
        if (bestDistance < 0 || distance < bestDistance) {
            bestDistance = distance;
            font.setStyleName(style);
        }
    }
    return font;
}

} // namespace

std::optional<QFont> ChooseEditorFont(QFontDialog* dialog, int pointSize) {
    // Only the name and size come from the settings; style and the rest stay as the user last
    // chose them, since the dialog lives as long as the window.
    QFont preset = dialog->currentFont();
    preset.setFamily(QString::fromStdString(GetFontName()));
    preset.setPointSize(pointSize);
    dialog->setCurrentFont(WithFamilyStyleName(preset));
    if (dialog->exec() != QDialog::Accepted)
        return std::nullopt;

    const QFont chosen = dialog->selectedFont();
    SetFontName(chosen.family().toStdString());
    SetFontSize(chosen.pointSize());
    return chosen;
}
