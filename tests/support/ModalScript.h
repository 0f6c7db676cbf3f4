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
        QObject::connect(&m_poll, &QTimer::timeout, [this] { look(); });
        m_poll.start(10);
    }
    ~ModalScript() {
        m_poll.stop();
        if (!done() && !QTest::currentTestFailed())
            QTest::qVerify(false, "ModalScript", fault(), __FILE__, __LINE__);
    }
    ModalScript(const ModalScript&) = delete;
    ModalScript& operator=(const ModalScript&) = delete;

    // The next window is a Dialog; the answer gets it and must close it (or leave it to close
    // itself). Windows it opens in turn take the answers that follow.
    template <typename Dialog, typename Answer> ModalScript& then(Answer answer) {
        m_answers.push_back({Dialog::staticMetaObject.className(), [answer](QWidget* modal) {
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
            m_faults << "no such button in " + describe(box);
            Dismiss(box);
        });
    }

    // The next window is a message box, answered with the button of this text.
    ModalScript& press(const QString& text) {
        return then<QMessageBox>([this, text](QMessageBox* box) {
            for (QAbstractButton* button : box->buttons())
                if (button->text() == text)
                    return button->click();
            m_faults << "no button \"" + text + "\" in " + describe(box);
            Dismiss(box);
        });
    }

    // The next window is an open or save dialog, where the user types the name and confirms.
    ModalScript& choose(const QString& fileName) {
        return then<QFileDialog>([fileName](QFileDialog* dialog) { ChooseFile(dialog, fileName); });
    }

    // Message box texts, else object names, of the windows seen, planned or not.
    const QStringList& texts() const { return m_texts; }
    const QStringList& titles() const { return m_titles; }

    // Every answer used and no window unplanned.
    bool done() const { return m_faults.isEmpty() && m_answers.empty(); }

    const char* fault() const {
        QStringList all = m_faults;
        if (!m_answers.empty())
            all << QString::number(m_answers.size()) + " planned window(s) never opened, next " +
                       QString::fromLatin1(m_answers.front().kind);
        m_faultText = all.join("; ").toUtf8();
        return m_faultText.constData();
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
        m_answered.removeIf([](const QPointer<QWidget>& w) { return !w || !w->isVisible(); });
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || m_answered.contains(modal))
            return;
        m_answered << modal;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            QObject::connect(dialog, &QDialog::finished, &m_poll,
                             [this, dialog] { m_answered.removeAll(dialog); });
        const auto* box = qobject_cast<QMessageBox*>(modal);
        m_texts << (box ? box->text() : modal->objectName());
        m_titles << modal->windowTitle();

        std::function<void(QWidget*)> answer = Dismiss;
        if (m_answers.empty()) {
            m_faults << "unplanned " + describe(modal);
        } else if (!modal->inherits(m_answers.front().kind)) {
            m_faults << "expected a " + QString::fromLatin1(m_answers.front().kind) + ", found " +
                            describe(modal);
        } else {
            answer = std::move(m_answers.front().answer);
            m_answers.pop_front();
        }
        // Queued, so that this poll returns and keeps watching while the answer runs the
        // window's nested event loops (a timer does not fire again inside its own slot).
        QMetaObject::invokeMethod(
            &m_poll,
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

    QTimer m_poll;
    std::deque<Planned> m_answers;
    QList<QPointer<QWidget>> m_answered;
    QStringList m_texts;
    QStringList m_titles;
    QStringList m_faults;
    mutable QByteArray m_faultText;
};
