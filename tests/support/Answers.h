#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

// Answers every message box that opens while it lives, in turn, and notes each one's text. A box
// beyond the answers given is noted too and closed with its No (or only) button, so that an
// unplanned question shows in the texts instead of hanging the test.
class MessageAnswers {
public:
    explicit MessageAnswers(QList<QMessageBox::StandardButton> answers = {})
        : answers_(std::move(answers)) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            texts << box->text();
            QAbstractButton* button =
                answers_.isEmpty() ? nullptr : box->button(answers_.takeFirst());
            if (!button)
                button = box->button(QMessageBox::No) ? box->button(QMessageBox::No)
                                                      : box->buttons().constFirst();
            button->click();
        });
        timer_.start();
    }

    QStringList texts;

private:
    QList<QMessageBox::StandardButton> answers_;
    QTimer timer_;
};
