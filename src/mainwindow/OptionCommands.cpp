#include "mainwindow/Unit1.h"

#include "documents/DocumentList.h"
#include "platform/ErrorReport.h"
#include "platform/editor/SourceEditor.h"
#include "settings/EmulatorOptions.h"
#include "settings/FontChoice.h"
#include "settings/Options.h"

#include <QActionGroup>
#include <QMenu>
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

void TForm1::buildLineEndMenu() {
    LineEndMenu = MenuItem7->addMenu(QStringLiteral("换行符(&L)"));
    LineEndMenu->setObjectName(QStringLiteral("LineEndMenu"));
    auto* group = new QActionGroup(LineEndMenu);
    const auto add = [this, group](const char* name, const QString& caption, LineEndChoice choice) {
        QAction* action = LineEndMenu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        action->setCheckable(true);
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, choice] {
            RunCommand(this, QStringLiteral("设置换行符"),
                       [this, choice] { LineEndClick(choice); });
        });
        return action;
    };
    LineEndAsTheFile =
        add("LineEndAsTheFile", QStringLiteral("按原文件(&O)"), LineEndChoice::AsTheFile);
    LineEndCRLF = add("LineEndCRLF", QStringLiteral("&CR LF"), LineEndChoice::CRLF);
    LineEndLF = add("LineEndLF", QStringLiteral("&LF"), LineEndChoice::LF);
    // Another window may have stored another choice meanwhile.
    connect(LineEndMenu, &QMenu::aboutToShow, this, [this] {
        RunCommand(this, QStringLiteral("打开换行符菜单"), [this] { checkLineEndChoice(); });
    });
    checkLineEndChoice();
}

void TForm1::checkLineEndChoice() {
    const LineEndChoice choice = GetLineEndChoice();
    LineEndAsTheFile->setChecked(choice == LineEndChoice::AsTheFile);
    LineEndCRLF->setChecked(choice == LineEndChoice::CRLF);
    LineEndLF->setChecked(choice == LineEndChoice::LF);
}

void TForm1::LineEndClick(LineEndChoice choice) {
    // A choice that cannot be written holds for this run all the same, as the check says.
    SetLineEndChoice(choice);
}
