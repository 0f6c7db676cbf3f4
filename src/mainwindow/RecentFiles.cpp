#include "mainwindow/Unit1.h"

#include "platform/AccessKeys.h"
#include "platform/ErrorReport.h"
#include "settings/RecentlyOpened.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>

void TForm1::noteRecentlyOpened(const QString& fileName) {
    try {
        NoteRecentlyOpened(fileName);
    } catch (const std::exception&) {
        // The list is a convenience: a settings file that cannot be written is told about when
        // the files open at the quit are stored, not at every open.
    }
}

void TForm1::fillRecentFileMenu() {
    RecentFileMenu->clear();
    const QStringList files = RecentlyOpened();
    for (int i = 0; i < files.size(); ++i) {
        const QString& file = files[i];
        // The access key is the number; "&" in a path must not make one.
        const QString caption = i < 9 ? QStringLiteral("&%1 %2").arg(i + 1).arg(EscapeCaption(file))
                                      : QStringLiteral("1&0 %1").arg(EscapeCaption(file));
        QAction* action = RecentFileMenu->addAction(caption);
        connect(action, &QAction::triggered, this, [this, file] {
            RunCommand(this, QStringLiteral("打开最近的文件"),
                       [this, &file] { RecentFileClick(file); });
        });
    }
    if (files.isEmpty())
        RecentFileMenu->addAction(QStringLiteral("（无）"))->setEnabled(false);
}

void TForm1::RecentFileClick(const QString& fileName) {
    if (!QFileInfo(fileName).isFile()) {
        try {
            ForgetRecentlyOpened(fileName);
        } catch (const std::exception&) {
            // Still listed next time, and told about again then.
        }
        QMessageBox box(
            QMessageBox::Information, windowTitle(),
            QStringLiteral("文件“%1”已不存在，已从最近打开的文件中移除。").arg(fileName),
            QMessageBox::Ok, this);
        box.exec();
        return;
    }
    OpenFiles({fileName});
}
