/*
 * Lets the user edit the paths of the two emulators. The constructor builds the widgets, then
 * fills both edit boxes from the settings. Choosing a file changes just the text of one box; the
 * settings are written when the user confirms, by comparing each box with the stored path.
 * Cancelling therefore has nothing to undo. Both choose buttons share one file dialog.
 */
#include "settings/EmulatorOptions.h"

#include "platform/DesignedPixels.h"
#include "platform/ErrorReport.h"
#include "settings/Config.h"
#include "settings/DialogParts.h"

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <exception>

TFEmulators::TFEmulators(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FEmulators"));
    setWindowTitle(QStringLiteral("模拟器路径设置"));
    setFixedSize(DesignedSize(719, 314));
    move(Designed(488), Designed(324));

    Label1 = MakeLabel(this, "Label1", QStringLiteral("QEMU（qemu-system-i386）路径名："),
                       DesignedRect(20, 25, 152, 20));
    Edit1 = MakeEdit(this, "Edit1", DesignedRect(65, 55, 581, 28));
    Button1 = MakeButton(this, "Button1", QStringLiteral("…"), DesignedRect(655, 50, 39, 39));
    Label2 = MakeLabel(this, "Label2", QStringLiteral("DOSBox（dosbox）路径名："),
                       DesignedRect(20, 115, 152, 20));
    Edit2 = MakeEdit(this, "Edit2", DesignedRect(65, 145, 581, 28));
    Button4 = MakeButton(this, "Button4", QStringLiteral("…"), DesignedRect(655, 140, 39, 39));
    Button2 = MakeButton(this, "Button2", QStringLiteral("确定"), DesignedRect(180, 235, 94, 31));
    Button3 = MakeButton(this, "Button3", QStringLiteral("取消"), DesignedRect(465, 235, 94, 31));
    // Return in an edit box confirms, as in the compiler path dialog.
    Button2->setDefault(true);

    OpenDialog1 = new QFileDialog(this);
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1->setFileMode(QFileDialog::ExistingFile);
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog1->setNameFilter(QStringLiteral("所有文件 (*)"));

    connect(Button1, &QPushButton::clicked, this,
            [this] { ChooseInto(Edit1, QStringLiteral("qemu-system-i386")); });
    connect(Button4, &QPushButton::clicked, this,
            [this] { ChooseInto(Edit2, QStringLiteral("dosbox")); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Button3, &QPushButton::clicked, this, &QDialog::reject);

    setTabOrder(Edit1, Button1);
    setTabOrder(Button1, Edit2);
    setTabOrder(Edit2, Button4);
    setTabOrder(Button4, Button2);
    setTabOrder(Button2, Button3);
    Edit1->setFocus();
    // Runs last because it writes into both edit boxes, which must exist by then.
    FormCreate();
}

void TFEmulators::FormCreate() {
    Edit1->setText(QString::fromStdString(GetEmulatorPath()));
    Edit2->setText(QString::fromStdString(GetDosEmulatorPath()));
}

void TFEmulators::ChooseInto(QLineEdit* edit, const QString& program) {
    // The preselection is set on each use because the file dialog is shared: otherwise it could
    // still show the path picked for the other emulator. An empty DOSBox box, for instance,
    // preselects "dosbox".
    OpenDialog1->selectFile(edit->text().isEmpty() ? program : edit->text());
    if (OpenDialog1->exec() != QDialog::Accepted)
        return;
    // The choice goes into the box as text, so the user can still correct it or cancel the whole
    // dialog.
    const QStringList chosen = OpenDialog1->selectedFiles();
    if (!chosen.isEmpty())
        edit->setText(QDir::toNativeSeparators(chosen.first()));
}

void TFEmulators::Button2Click() {
    try {
        // Only a changed path is written: a settings file without the keys stays without them.
        if (Edit1->text().toStdString() != GetEmulatorPath())
            SetEmulatorPath(Edit1->text().toStdString());
        // The paths are stored one after the other: a throw while storing the first skips this
        // one, and a throw here leaves the first stored.
        if (Edit2->text().toStdString() != GetDosEmulatorPath())
            SetDosEmulatorPath(Edit2->text().toStdString());
    } catch (const std::exception& error) {
        // The settings errors carry UTF-8 text, hence the explicit decoding.
        ReportError(this, QString::fromUtf8(error.what()));
        return;
    }
    accept();
}

void ShowEmulatorOptionsDialog(QWidget* parent) {
    auto* dialog = new TFEmulators(parent);
    // With this attribute the dialog deletes itself when exec() ends, so it must come from new and
    // must not be touched after that call.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->exec();
}
