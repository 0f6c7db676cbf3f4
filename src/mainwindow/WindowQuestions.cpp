#include "mainwindow/WindowQuestions.h"

#include <QWidget>

QMessageBox::StandardButton WindowQuestions::ask(const QString& text,
                                                 QMessageBox::StandardButtons buttons) {
    QMessageBox box(QMessageBox::Question, m_window.windowTitle(), text, buttons, &m_window);
    box.setDefaultButton(QMessageBox::Yes);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

bool WindowQuestions::askYesNo(const QString& text) {
    return ask(text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

Questions::Answer WindowQuestions::saveChanges(const QString& caption) {
    switch (ask(QStringLiteral("文件%1已经改变，是否保存？").arg(caption),
                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    default:
        // Cancel, Escape and the box's close button alike.
        return Answer::Cancel;
    }
}

bool WindowQuestions::overwriteChangedFile(const QString& caption) {
    return askYesNo(QStringLiteral("文件%1已被其他程序修改。是否用当前内容覆盖它？").arg(caption));
}

bool WindowQuestions::saveLosingCharacters(const QString& caption, const QString& encoding) {
    return askYesNo(
        QStringLiteral("文件%1中有字符无法用编码%2保存，保存后这些字符将会丢失。是否仍然保存？")
            .arg(caption, encoding));
}

bool WindowQuestions::saveDroppingBytes(const QString& caption, const QString& encoding) {
    return askYesNo(
        QStringLiteral("文件%1中有无法按编码%2识别的字节，保存后这些字节将会丢失。是否仍然保存？")
            .arg(caption, encoding));
}

bool WindowQuestions::discardChangesAndReload(const QString& caption) {
    return askYesNo(
        QStringLiteral("文件%1已经改变，放弃这些修改并重新加载文件内容？").arg(caption));
}

bool WindowQuestions::reloadChangedFile(const QString& caption, bool modified) {
    const QString text =
        modified
            ? QStringLiteral("文件%1已被其他程序修改，重新加载将丢失您所做的修改。是否重新加载？")
            : QStringLiteral("文件%1已被其他程序修改。是否重新加载？");
    return askYesNo(text.arg(caption));
}

bool WindowQuestions::quitWithoutSettings(const QString& reason) {
    return askYesNo(QStringLiteral("无法保存设置：%1，仍然退出吗？").arg(reason));
}
