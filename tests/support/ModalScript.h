#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <deque>
#include <functional>

// The modal windows a test expects, answered in the order they open, from the event loop each
// one runs. Every window is recorded (a message box by its text, any other by its object name,
// and its title). A window that opens with no answer left, or of another kind than the next
// answer expects, is closed at once and noted as a fault: the test fails instead of hanging.
// The fault is reported through QTest when the script ends, or earlier by
// QVERIFY2(script.done(), script.fault()).
class ModalScript {
public:
    ModalScript() {
        QObject::connect(&poll_, &QTimer::timeout, [this] { look(); });
        poll_.start(10);
    }
    ~ModalScript() {
        poll_.stop();
        if (!done() && !QTest::currentTestFailed())
            QTest::qVerify(false, "ModalScript", fault(), __FILE__, __LINE__);
    }
    ModalScript(const ModalScript&) = delete;
    ModalScript& operator=(const ModalScript&) = delete;

    // The next window is a Dialog; the answer gets it and must close it (or leave it to close
    // itself). Windows it opens in turn take the answers that follow.
    template <typename Dialog, typename Answer> ModalScript& then(Answer answer) {
        answers_.push_back({Dialog::staticMetaObject.className(), [answer](QWidget* modal) {
                                if (auto* dialog = qobject_cast<Dialog*>(modal))
                                    answer(dialog);
                            }});
        return *this;
    }

    // The next window is a message box, answered with this button.
    ModalScript& press(QMessageBox::StandardButton button) {
        return then<QMessageBox>([this, button](QMessageBox* box) {
            if (QAbstractButton* answer = box->button(button))
                return answer->click();
            faults_ << "no such button in " + describe(box);
            Dismiss(box);
        });
    }

    // The next window is a message box, answered with the button of this text.
    ModalScript& press(const QString& text) {
        return then<QMessageBox>([this, text](QMessageBox* box) {
            for (QAbstractButton* button : box->buttons())
                if (button->text() == text)
                    return button->click();
            faults_ << "no button \"" + text + "\" in " + describe(box);
            Dismiss(box);
        });
    }

    // The next window is a message box, answered with Enter as a hurried user would: its
    // default button. A box that Enter does not close is a fault.
    ModalScript& pressEnter() {
        return then<QMessageBox>([this](QMessageBox* box) {
            QTest::keyClick(box, Qt::Key_Return);
            if (box->isVisible()) {
                faults_ << "Enter did not answer " + describe(box);
                Dismiss(box);
            }
        });
    }

    // The next window is an open or save dialog, where the user types the name and confirms.
    ModalScript& choose(const QString& fileName) {
        return then<QFileDialog>([fileName](QFileDialog* dialog) { ChooseFile(dialog, fileName); });
    }

    // Message box texts, else object names, of the windows seen, planned or not.
    const QStringList& texts() const { return texts_; }
    const QStringList& titles() const { return titles_; }

    // Every answer used and no window unplanned.
    bool done() const { return faults_.isEmpty() && answers_.empty(); }

    const char* fault() const {
        QStringList all = faults_;
        if (!answers_.empty())
            all << QString::number(answers_.size()) + " planned window(s) never opened, next " +
                       QString::fromLatin1(answers_.front().kind);
        faultText_ = all.join("; ").toUtf8();
        return faultText_.constData();
    }

    // Escape for a message box that has it, Cancel for any other dialog, else closing.
    static void Dismiss(QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal); box && box->escapeButton())
            box->escapeButton()->click();
        else if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    }

    // Picks a file as a user would: typed into the name field, then confirmed.
    // (selectFile() leaves a visible dialog's name field alone while it has focus.)
    static void ChooseFile(QFileDialog* dialog, const QString& fileName) {
        if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            name->setText(fileName);
        else
            dialog->selectFile(fileName);
        static_cast<QDialog*>(dialog)->accept(); // protected in QFileDialog
    }

private:
    struct Planned {
        const char* kind;
        std::function<void(QWidget*)> answer;
    };

    void look() {
        answered_.removeIf([](const QPointer<QWidget>& w) { return !w || !w->isVisible(); });
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || answered_.contains(modal))
            return;
        answered_ << modal;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            QObject::connect(dialog, &QDialog::finished, &poll_,
                             [this, dialog] { answered_.removeAll(dialog); });
        const auto* box = qobject_cast<QMessageBox*>(modal);
        texts_ << (box ? box->text() : modal->objectName());
        titles_ << modal->windowTitle();

        std::function<void(QWidget*)> answer = Dismiss;
        if (answers_.empty()) {
            faults_ << "unplanned " + describe(modal);
        } else if (!modal->inherits(answers_.front().kind)) {
            faults_ << "expected a " + QString::fromLatin1(answers_.front().kind) + ", found " +
                           describe(modal);
        } else {
            answer = std::move(answers_.front().answer);
            answers_.pop_front();
        }
        // Queued, so that this poll returns and keeps watching while the answer runs the
        // window's nested event loops (a timer does not fire again inside its own slot).
        QMetaObject::invokeMethod(
            &poll_,
            [answer, window = QPointer<QWidget>(modal)] {
                if (window)
                    answer(window);
            },
            Qt::QueuedConnection);
    }

    static QString describe(const QWidget* modal) {
        const auto* box = qobject_cast<const QMessageBox*>(modal);
        return QStringLiteral("%1 \"%2\"")
            .arg(QString::fromLatin1(modal->metaObject()->className()),
                 box ? box->text() : modal->objectName());
    }

    QTimer poll_;
    std::deque<Planned> answers_;
    QList<QPointer<QWidget>> answered_;
    QStringList texts_;
    QStringList titles_;
    QStringList faults_;
    mutable QByteArray faultText_;
};
