#include "settings/Options.h"

#include "platform/DesignedPixels.h"
#include "platform/ErrorReport.h"
#include "settings/Config.h"
#include "settings/DialogParts.h"

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>

#include <algorithm>
#include <exception>

QPointer<TFOptions> FOptions;

TFOptions::TFOptions(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FOptions"));
    setWindowTitle(QStringLiteral("选项设置"));
    setFixedSize(DesignedSize(719, 314));
    // Opens at its designed place on the screen, as the main window does, not over its parent.
    move(Designed(488), Designed(324));

    Button3 = MakeButton(this, "Button3", QStringLiteral("取消"), DesignedRect(465, 235, 94, 31));
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });

    Label1 = MakeLabel(this, "Label1", QStringLiteral("NASM汇编器路径名："),
                       DesignedRect(20, 55, 152, 20));
    Edit1 = MakeEdit(this, "Edit1", DesignedRect(65, 85, 581, 28));

    Button1 = MakeButton(this, "Button1", QStringLiteral("…"), DesignedRect(655, 80, 39, 39));
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });

    OpenDialog1 = new QFileDialog(this);
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1->setFileMode(QFileDialog::ExistingFile);
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
#ifdef Q_OS_WIN
    OpenDialog1->setNameFilter(QStringLiteral("可执行文件 (*.exe *.com)"));
    OpenDialog1->setDefaultSuffix(QStringLiteral("exe"));
    OpenDialog1->selectFile(QStringLiteral("nasm.exe"));
#else
    // Programs here carry no extension, so any file may be the assembler.
    OpenDialog1->setNameFilter(QStringLiteral("所有文件 (*)"));
    OpenDialog1->selectFile(QStringLiteral("nasm"));
#endif

    Button2 = MakeButton(this, "Button2", QStringLiteral("确定"), DesignedRect(180, 235, 94, 31));
    // Return in the edit box confirms the path; on a focused button it presses that button, as
    // the dialog's buttons press themselves when they have the focus (QPushButton::autoDefault).
    Button2->setDefault(true);
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });

    setTabOrder(Edit1, Button1);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Button3);
    Edit1->setFocus();

    FormCreate();
}

void TFOptions::FormCreate() {
    Edit1->setText(QString::fromStdString(GetCompilerPath()));
}

void TFOptions::Button1Click() {
    if (OpenDialog1->exec() != QDialog::Accepted)
        return;
    const QStringList chosen = OpenDialog1->selectedFiles();
    if (!chosen.isEmpty())
        Edit1->setText(QDir::toNativeSeparators(chosen.first()));
}

void TFOptions::Button2Click() {
    try {
        SetCompilerPath(Edit1->text().toStdString());
    } catch (const std::exception& error) {
        // The dialog stays open, so what the user typed is not lost.
        ReportError(this, QString::fromUtf8(error.what()));
        return;
    }
    accept();
}

void TFOptions::Button3Click() {
    reject();
}

bool ShowOptionsDialog(QWidget* parent, const QString& suggestion) {
    FOptions = new TFOptions(parent);
    FOptions->setAttribute(Qt::WA_DeleteOnClose);
    if (!suggestion.isEmpty())
        FOptions->Edit1->setText(suggestion);
    return FOptions->exec() == QDialog::Accepted;
}

QString CompilerOnPath() {
    return QDir::toNativeSeparators(QStandardPaths::findExecutable(QStringLiteral("nasm")));
}
