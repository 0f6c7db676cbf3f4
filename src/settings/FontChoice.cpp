#include "settings/FontChoice.h"

#include "settings/Config.h"

#include <QCheckBox>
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

// The dialog has no option to leave strike-out out and names none of its boxes: the box to hide
// is the one that a struck-out font ticks. A native dialog has no such box and stays as it is.
void HideStrikeOut(QFontDialog* dialog) {
    const QFont plain = dialog->currentFont();
    QFont struckOut = plain;
    struckOut.setStrikeOut(true);
    struckOut.setUnderline(false);
    dialog->setCurrentFont(struckOut);
    for (QCheckBox* box : dialog->findChildren<QCheckBox*>())
        if (box->isChecked())
            box->hide();
    dialog->setCurrentFont(plain);
}

std::optional<QFont> ChooseEditorFont(QFontDialog* dialog, const QFont& editors) {
    // The name and size are those the editors show, the style is the one last confirmed: the
    // dialog lives as long as the window and keeps its font between uses, and a cancelled use
    // puts it back. A stored face that is missing here is shown as the face the editors stand
    // in with, so that confirming does not trade that for the dialog's own default.
    QFont preset = dialog->currentFont();
    preset.setFamily(editors.family());
    preset.setPointSize(editors.pointSize());
    preset = WithFamilyStyleName(preset);
    dialog->setCurrentFont(preset);
    if (dialog->exec() != QDialog::Accepted) {
        dialog->setCurrentFont(preset);
        return std::nullopt;
    }

    const QFont chosen = dialog->selectedFont();
    SetFontName(chosen.family().toStdString());
    SetFontSize(chosen.pointSize());
    return chosen;
}
