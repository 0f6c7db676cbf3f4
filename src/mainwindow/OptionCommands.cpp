#include "mainwindow/Unit1.h"

#include "documents/DocumentList.h"
#include "platform/editor/SourceEditor.h"
#include "settings/EmulatorOptions.h"
#include "settings/FontChoice.h"
#include "settings/Options.h"

#include <QTabWidget>

void TForm1::MenuItem8Click() {
    ShowOptionsDialog(this);
}

void TForm1::OptionsEmulatorsClick() {
    ShowEmulatorOptionsDialog(this);
}

void TForm1::MenuItem10Click() {
    QFontDialog* dialog = fontDialog();
    // The size falls back as it does for a new document when the stored one is not a number.
    const std::optional<QFont> chosen = ChooseEditorFont(dialog, editorFontFromSettings());
    if (!chosen)
        return;
    for (int i = 0; i < PageControl1->count(); ++i)
        DocOf(PageControl1->widget(i))->Editor->setEditorFont(*chosen);
    // A document opened from now on, by the navigation or the debugger too, takes the stored
    // name and size, as one opened here does; the chosen style stays with the dialog.
    Tabs->setEditorFont(editorFontFromSettings());
}
