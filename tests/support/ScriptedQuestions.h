/*
 * Stands in for the user wherever code asks through the Questions interface, so a test can fix the
 * replies beforehand and check afterwards what was asked. Each override passes its kind and the
 * text it names to next(), which logs both, takes the front entry of the script and compares
 * kinds. Mismatches collect as text instead of stopping the run, so a test has to look at done()
 * or fault() once the code under test has finished.
 */
#pragma once

#include "documents/Questions.h"

#include <QList>
#include <QStringList>

// The questions about documents answered from a script, in order, without a window. Every
// question is recorded as its kind and the caption (or reason) it names. A question the script
// does not expect next, or one beyond its end, is a fault, answered Cancel (No).
class ScriptedQuestions : public Questions {
public:
    // Fault messages print these as numbers counted from 0, so SaveChanges shows as 0 and
    // ReloadChangedFile as 7; a value inserted in the middle renumbers those after it.
    enum class Asked {
        SaveChanges,
        SaveChangesOfSeveral,
        OverwriteChangedFile,
        SaveLosingCharacters,
        SaveDroppingBytes,
        SaveRewritingBreaks,
        DiscardChangesAndReload,
        ReloadChangedFile,
        QuitWithoutSettings,
        PutBackInterruptedSave,
    };
    struct Reply {
        Asked question;
        Answer answer;
    };

    explicit ScriptedQuestions(QList<Reply> script) : m_script(std::move(script)) {}

    Answer saveChanges(const QString& caption) override {
        return next(Asked::SaveChanges, caption);
    }
    Answer saveChangesOfSeveral(const QString& caption) override {
        return next(Asked::SaveChangesOfSeveral, caption);
    }
    bool overwriteChangedFile(const QString& caption) override {
        // The yes-or-no questions count only Answer::Yes as agreement, so the Cancel that next()
        // gives on a fault arrives here as false.
        return next(Asked::OverwriteChangedFile, caption) == Answer::Yes;
    }
    bool saveLosingCharacters(const QString& caption, const QString&) override {
        return next(Asked::SaveLosingCharacters, caption) == Answer::Yes;
    }
    bool saveDroppingBytes(const QString& caption, const QString&) override {
        return next(Asked::SaveDroppingBytes, caption) == Answer::Yes;
    }
    bool saveRewritingBreaks(const QString& caption, const QString&) override {
        return next(Asked::SaveRewritingBreaks, caption) == Answer::Yes;
    }
    bool discardChangesAndReload(const QString& caption) override {
        return next(Asked::DiscardChangesAndReload, caption) == Answer::Yes;
    }
    bool reloadChangedFile(const QString& caption, bool) override {
        return next(Asked::ReloadChangedFile, caption) == Answer::Yes;
    }
    bool quitWithoutSettings(const QString& reason) override {
        return next(Asked::QuitWithoutSettings, reason) == Answer::Yes;
    }
    bool putBackInterruptedSave(const QString& fileName, const QString&) override {
        return next(Asked::PutBackInterruptedSave, fileName) == Answer::Yes;
    }

    // The questions asked, in order.
    const QList<Asked>& asked() const { return m_asked; }
    // What each question named, in order.
    const QStringList& named() const { return m_named; }
    // Every reply used and no question unplanned.
    bool done() const { return m_faults.isEmpty() && m_script.isEmpty(); }
    QString fault() const {
        return m_faults.join("; ") +
               (m_script.isEmpty()
                    ? QString()
                    : QStringLiteral("; %1 planned question(s) never asked").arg(m_script.size()));
    }

private:
    Answer next(Asked question, const QString& name) {
        // Logged before the script is consulted, so asked() and named() also hold the unplanned
        // questions and stay the same length.
        m_asked << question;
        m_named << name;
        if (m_script.isEmpty()) {
            m_faults << QStringLiteral("unplanned question %1 about %2")
                            .arg(static_cast<int>(question))
                            .arg(name);
            return Answer::Cancel;
        }
        // The reply is used up even when its kind turns out wrong. With SaveChanges then
        // ReloadChangedFile planned, asking for the reload first drops the SaveChanges reply, and
        // a later SaveChanges is compared with ReloadChangedFile and faults too.
        const Reply reply = m_script.takeFirst();
        if (reply.question != question) {
            m_faults << QStringLiteral("question %1 about %2 where %3 was planned")
                            .arg(static_cast<int>(question))
                            .arg(name)
                            .arg(static_cast<int>(reply.question));
            return Answer::Cancel;
        }
        return reply.answer;
    }

    // Holds only the replies still to come, since next() removes them from the front.
    QList<Reply> m_script;
    QList<Asked> m_asked;
    QStringList m_named;
    QStringList m_faults;
};
