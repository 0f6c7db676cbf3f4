#include "mainwindow/WindowQuestions.h"

#include <QPushButton>
#include <QWidget>

QMessageBox::StandardButton WindowQuestions::ask(const QString& text,
                                                 QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton defaultButton) {
    QMessageBox box(QMessageBox::Question, m_window.windowTitle(), text, buttons, &m_window);
    box.setDefaultButton(defaultButton);
    // exec returns the pressed standard button's value as an int, hence the cast. Without a Cancel
    // button, Qt takes No as the escape button, so closing a Yes/No box counts as No.
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

bool WindowQuestions::askYesNo(const QString& text, QMessageBox::StandardButton defaultButton) {
    return ask(text, QMessageBox::Yes | QMessageBox::No, defaultButton) == QMessageBox::Yes;
}

namespace {

const char* const SaveChangesText = "文件%1已经改变，是否保存？";

// A button added to a question needs its own case here, or pressing it counts as Cancel.
Questions::Answer AnswerOf(QMessageBox::StandardButton button) {
    switch (button) {
    case QMessageBox::Yes:
        return Questions::Answer::Yes;
    case QMessageBox::No:
        return Questions::Answer::No;
    case QMessageBox::YesToAll:
        return Questions::Answer::YesToAll;
    case QMessageBox::NoToAll:
        return Questions::Answer::NoToAll;
    default:
        // Cancel, Escape and the box's close button alike.
        return Questions::Answer::Cancel;
    }
}

} // namespace

Questions::Answer WindowQuestions::saveChanges(const QString& caption) {
    return AnswerOf(ask(QString::fromUtf8(SaveChangesText).arg(caption),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel));
}

Questions::Answer WindowQuestions::saveChangesOfSeveral(const QString& caption) {
    // Built here rather than through ask, because the buttons must be relabelled between
    // construction and exec.
    QMessageBox box(QMessageBox::Question, m_window.windowTitle(),
                    QString::fromUtf8(SaveChangesText).arg(caption),
                    QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No |
                        QMessageBox::NoToAll | QMessageBox::Cancel,
                    &m_window);
    box.setDefaultButton(QMessageBox::Yes);
    // The standard buttons' own texts (“Yes to All”, or the translation's) are not the ones the
    // question names.
    box.button(QMessageBox::YesToAll)->setText(QStringLiteral("全部保存"));
    // Only the label changes: pressing 全部不保存 still returns NoToAll, which AnswerOf recognises.
    box.button(QMessageBox::NoToAll)->setText(QStringLiteral("全部不保存"));
    return AnswerOf(static_cast<QMessageBox::StandardButton>(box.exec()));
}

bool WindowQuestions::overwriteChangedFile(const QString& caption) {
    return askYesNo(QStringLiteral("文件%1已被其他程序修改。是否用当前内容覆盖它？").arg(caption));
}

// Both values go into one arg call, so a caption such as "a%2.asm" keeps its "%2"; chained calls
// would put the encoding there.
bool WindowQuestions::saveLosingCharacters(const QString& caption, const QString& encoding) {
    // The window shows what was written afterwards: its characters would go too.
    return askYesNo(
        QStringLiteral("文件%1中有字符无法用编码%2保存，保存后这些字符将会丢失。是否仍然保存？")
            .arg(caption, encoding),
        QMessageBox::No);
}

bool WindowQuestions::saveDroppingBytes(const QString& caption, const QString& encoding) {
    return askYesNo(
        QStringLiteral("文件%1中有无法按编码%2识别的字节，保存后这些字节将会丢失。是否仍然保存？")
            .arg(caption, encoding));
}

bool WindowQuestions::saveRewritingBreaks(const QString& caption, const QString& encoding) {
    // Such a file is more likely another encoding's text than one of this: No keeps it as it is.
    return askYesNo(QStringLiteral("文件%1中有NUL字节，可能不是编码%2的文本；保存时其中的换行将被"
                                   "改写为CR LF，文件的字节会改变。是否仍然保存？")
                        .arg(caption, encoding),
                    QMessageBox::No);
}

bool WindowQuestions::discardChangesAndReload(const QString& caption) {
    return askYesNo(QStringLiteral("文件%1已经改变，放弃这些修改并重新加载文件内容？").arg(caption),
                    QMessageBox::No);
}

bool WindowQuestions::reloadChangedFile(const QString& caption, bool modified) {
    // The modified flag chooses only the wording; No is the default either way.
    const QString text =
        modified
            ? QStringLiteral("文件%1已被其他程序修改，重新加载将丢失您所做的修改。是否重新加载？")
            : QStringLiteral("文件%1已被其他程序修改。是否重新加载？");
    // Reloading replaces the window's text.
    return askYesNo(text.arg(caption), QMessageBox::No);
}

// Escape counts as No here, so the program quits only on an explicit Yes.
bool WindowQuestions::quitWithoutSettings(const QString& reason) {
    return askYesNo(QStringLiteral("无法保存设置：%1，仍然退出吗？").arg(reason));
}

bool WindowQuestions::putBackInterruptedSave(const QString& fileName, const QString& copy) {
    // A kill at the very end leaves the whole new text in the file, which 是 would write over;
    // 否 keeps both files and loses nothing.
    return askYesNo(QStringLiteral("上次保存文件%1时程序意外结束，文件可能已不完整；保存前的内容"
                                   "完整保存在“%2”。是否用它恢复文件？选“否”将保留这两个文件。")
                        .arg(fileName, copy),
                    QMessageBox::No);
}
