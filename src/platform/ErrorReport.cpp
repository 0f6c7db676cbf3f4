#include "platform/ErrorReport.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <cstdlib>

namespace {

std::function<void()>& ProgramEnd() {
    static std::function<void()> end;
    return end;
}

} // namespace

void SetProgramEnd(std::function<void()> end) {
    ProgramEnd() = std::move(end);
}

void ReportError(QWidget* parent, const QString& text, ErrorChoices choices) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("错误"), text, QMessageBox::NoButton,
                    parent);
    box.setObjectName(QStringLiteral("ErrorReport"));
    QPushButton* goOn = box.addButton(QStringLiteral("继续"), QMessageBox::AcceptRole);
    QPushButton* quit =
        choices == ErrorChoices::GoOnOrEnd
            ? box.addButton(QStringLiteral("结束程序"), QMessageBox::DestructiveRole)
            : nullptr;
    box.setDefaultButton(goOn);
    box.setEscapeButton(goOn);
    box.exec();
    if (!quit || box.clickedButton() != quit)
        return;
    if (ProgramEnd()) {
        // Queued: the command that failed is still on the stack, and a close now would pull
        // its documents from under it. Looked up again then, in case the window is gone.
        QTimer::singleShot(0, QCoreApplication::instance(), [] {
            if (const std::function<void()>& end = ProgramEnd())
                end();
        });
        return;
    }
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::exit(EXIT_FAILURE);
    else
        std::exit(EXIT_FAILURE);
}

QString OutOfMemoryText(const QString& doing) {
    return QStringLiteral("内存不足，未能完成：%1。").arg(doing);
}
