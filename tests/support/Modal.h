#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

#include <functional>

// Answers the next modal window that opens, from the event loop it runs in. Tests answer the
// product's real dialogs this way instead of through hooks in the product.
inline void OnNextModal(std::function<void(QWidget*)> answer, QWidget* notThis = nullptr) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, answer, notThis] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == notThis)
            return;
        timer->stop();
        timer->deleteLater();
        answer(modal);
    });
    timer->start();
}

// The text of the next message box, answered with the given button.
inline void AnswerNextMessage(QMessageBox::StandardButton button, QString* text = nullptr,
                              QString* title = nullptr) {
    OnNextModal([button, text, title](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box)
            qFatal("expected a message box, found %s", modal->metaObject()->className());
        if (text)
            *text = box->text();
        if (title)
            *title = box->windowTitle();
        box->button(button)->click();
    });
}

// Picks a file in an open or save dialog as a user would: typed into its name field, then
// confirmed. (selectFile() leaves a visible dialog's name field alone while it has focus.)
inline void ChooseFile(QWidget* modal, const QString& fileName) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (!dialog)
        qFatal("expected a file dialog, found %s", modal->metaObject()->className());
    if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        name->setText(fileName);
    else
        dialog->selectFile(fileName);
    static_cast<QDialog*>(dialog)->accept();
}

// Answers every modal window that opens while it lives, and keeps what each one showed: a
// message box's text, else the window's object name. Unlike answering only the next one, a
// window nobody expected is seen in the test's result instead of blocking it.
class ModalAnswers {
public:
    using Answer = std::function<void(QWidget*)>;

    explicit ModalAnswers(Answer answer = Dismiss) : answer_(std::move(answer)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            const auto* box = qobject_cast<QMessageBox*>(modal);
            seen << (box ? box->text() : modal->objectName());
            answer_(modal);
        });
        timer_.start(10);
    }

    // Escape for a message box, Cancel for any other dialog.
    static void Dismiss(QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal); box && box->escapeButton())
            box->escapeButton()->click();
        else if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
    }

    QStringList seen;

private:
    Answer answer_;
    QTimer timer_;
};
