#include "platform/ErrorReport.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

#include <cstdlib>

void ReportError(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("错误"), text, QMessageBox::NoButton,
                    parent);
    box.setObjectName(QStringLiteral("ErrorReport"));
    QPushButton* goOn = box.addButton(QStringLiteral("继续"), QMessageBox::AcceptRole);
    QPushButton* quit = box.addButton(QStringLiteral("结束程序"), QMessageBox::DestructiveRole);
    box.setDefaultButton(goOn);
    box.setEscapeButton(goOn);
    box.exec();
    if (box.clickedButton() != quit)
        return;
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::exit(EXIT_FAILURE);
    else
        std::exit(EXIT_FAILURE);
}

QString OutOfMemoryText(const QString& doing) {
    return QStringLiteral("内存不足，未能完成：%1。").arg(doing);
}
