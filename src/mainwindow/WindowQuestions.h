#pragma once

#include "documents/Questions.h"

#include <QMessageBox>

class QWidget;

// The questions about documents as message boxes over the window, titled like it (the title
// names the active document), Yes the default answer.
class WindowQuestions : public Questions {
public:
    explicit WindowQuestions(QWidget& window) : m_window(window) {}

    Answer saveChanges(const QString& caption) override;
    Answer saveChangesOfSeveral(const QString& caption) override;
    bool overwriteChangedFile(const QString& caption) override;
    bool saveLosingCharacters(const QString& caption, const QString& encoding) override;
    bool saveDroppingBytes(const QString& caption, const QString& encoding) override;
    bool saveRewritingBreaks(const QString& caption, const QString& encoding) override;
    bool discardChangesAndReload(const QString& caption) override;
    bool reloadChangedFile(const QString& caption, bool modified) override;
    bool quitWithoutSettings(const QString& reason) override;
    bool putBackInterruptedSave(const QString& fileName, const QString& copy) override;

private:
    // A question whose Yes throws away text in the window makes No the default, so that Enter
    // keeps the text.
    QMessageBox::StandardButton ask(const QString& text, QMessageBox::StandardButtons buttons,
                                    QMessageBox::StandardButton defaultButton = QMessageBox::Yes);
    bool askYesNo(const QString& text,
                  QMessageBox::StandardButton defaultButton = QMessageBox::Yes);

    QWidget& m_window;
};
