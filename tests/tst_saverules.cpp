// When saving, closing, reloading and quitting ask, and what each answer leads to: the rules
// alone, against scripted answers, without a window.
#include "documents/SaveRules.h"
#include "support/ScriptedQuestions.h"

#include <QTest>

#include <stdexcept>

using Asked = ScriptedQuestions::Asked;
using Answer = Questions::Answer;
using Script = QList<ScriptedQuestions::Reply>;

// QTest keeps each data cell in a QVariant, so the element type of Script is made known to the
// meta-type system here, ahead of the first addColumn<Script>.
Q_DECLARE_METATYPE(ScriptedQuestions::Reply)

namespace {

const QString Caption = QStringLiteral("boot.asm");

// How one save of a document ends.
enum class Saved { Written, NameChosenFirst, Stopped, Declined };

// A save as the window makes it: the route, then, for a write, the questions about losses.
Saved Save(bool named, bool changedOnDisk, bool lost, bool dropped, bool rewritten,
           Questions& questions) {
    // RouteSave runs first, and two of its three results return before any loss is considered.
    // That is why a row may set lost or dropped and still script no loss question.
    switch (RouteSave(named, changedOnDisk, Caption, questions)) {
    case SaveRoute::SaveAs:
        return Saved::NameChosenFirst;
    case SaveRoute::Stop:
        return Saved::Stopped;
    case SaveRoute::Write:
        break;
    }
    // A refusal here gives Declined, not Stopped, so a row tells which of the two stages refused
    // the save.
    return MayWriteWithLosses(lost, dropped, rewritten, Caption, QStringLiteral("cp936"), questions)
               ? Saved::Written
               : Saved::Declined;
}

} // namespace

// This stands outside the unnamed namespace because the macro specialises a Qt template at global
// scope. It has to follow the enum and come before the first column of type Saved.
Q_DECLARE_METATYPE(Saved)

class TestSaveRules : public QObject {
    Q_OBJECT
private slots:
    // QTest pairs each slot with the one of the same name plus _data and runs it once per row, so
    // a renamed test needs its data slot renamed too.
    void saving_data();
    void saving();
    void closing_data();
    void closing();
    void reloading_data();
    void reloading();
    void quitting_data();
    void quitting();
};

void TestSaveRules::saving_data() {
    // The names and types given here must match the QFETCH lines in saving(), and each row streams
    // its values in this same order.
    QTest::addColumn<bool>("named");
    QTest::addColumn<bool>("changedOnDisk");
    QTest::addColumn<bool>("lost");      // characters the encoding cannot hold
    QTest::addColumn<bool>("dropped");   // bytes that could not be read
    QTest::addColumn<bool>("rewritten"); // breaks made CR LF among NUL bytes
    QTest::addColumn<Script>("script");
    QTest::addColumn<Saved>("saved");

    QTest::newRow("nothing to ask")
        << true << false << false << false << false << Script{} << Saved::Written;
    // The file also counts as changed on disk and has both losses, yet the script is empty: a
    // missing name outranks all of them.
    QTest::newRow("never saved: a name first, nothing asked yet")
        << false << true << true << true << false << Script{} << Saved::NameChosenFirst;
    QTest::newRow("changed on disk, overwritten")
        << true << true << false << false << false
        << Script{{Asked::OverwriteChangedFile, Answer::Yes}} << Saved::Written;
    // lost is set to show that the loss question is not reached once overwriting is refused.
    QTest::newRow("changed on disk, left alone")
        << true << true << true << false << false
        << Script{{Asked::OverwriteChangedFile, Answer::No}} << Saved::Stopped;
    QTest::newRow("characters lost, accepted")
        << true << false << true << false << false
        << Script{{Asked::SaveLosingCharacters, Answer::Yes}} << Saved::Written;
    QTest::newRow("characters lost, declined")
        << true << false << true << false << false
        << Script{{Asked::SaveLosingCharacters, Answer::No}} << Saved::Declined;
    QTest::newRow("bytes dropped, declined")
        << true << false << false << true << false << Script{{Asked::SaveDroppingBytes, Answer::No}}
        << Saved::Declined;
    QTest::newRow("both losses: characters first, then bytes")
        << true << false << true << true << false
        << Script{{Asked::SaveLosingCharacters, Answer::Yes},
                  {Asked::SaveDroppingBytes, Answer::Yes}}
        << Saved::Written;
    QTest::newRow("both losses, characters declined: bytes not asked")
        << true << false << true << true << false
        << Script{{Asked::SaveLosingCharacters, Answer::No}} << Saved::Declined;
    // The two stages in one save: Yes to overwriting leads on to the loss questions, where No
    // still ends it as Declined.
    QTest::newRow("changed on disk, overwritten, then bytes declined")
        << true << true << false << true << false
        << Script{{Asked::OverwriteChangedFile, Answer::Yes},
                  {Asked::SaveDroppingBytes, Answer::No}}
        << Saved::Declined;
    QTest::newRow("breaks rewritten among NULs, declined")
        << true << false << false << false << true
        << Script{{Asked::SaveRewritingBreaks, Answer::No}} << Saved::Declined;
    QTest::newRow("bytes dropped, then breaks rewritten, both accepted")
        << true << false << false << true << true
        << Script{{Asked::SaveDroppingBytes, Answer::Yes},
                  {Asked::SaveRewritingBreaks, Answer::Yes}}
        << Saved::Written;
    // Compared with the row before, only the first answer differs, and it alone removes the second
    // question.
    QTest::newRow("bytes dropped, declined: the breaks not asked about")
        << true << false << false << true << true << Script{{Asked::SaveDroppingBytes, Answer::No}}
        << Saved::Declined;
}

void TestSaveRules::saving() {
    QFETCH(bool, named);
    QFETCH(bool, changedOnDisk);
    QFETCH(bool, lost);
    QFETCH(bool, dropped);
    QFETCH(bool, rewritten);
    QFETCH(Script, script);
    QFETCH(Saved, saved);

    ScriptedQuestions questions(script);
    QCOMPARE(Save(named, changedOnDisk, lost, dropped, rewritten, questions), saved);
    // The result alone cannot show a question too many or too few: Declined looks the same after
    // one question as after two. The script is therefore checked as well, once the call has
    // finished.
    QVERIFY2(questions.done(), qPrintable(questions.fault()));
    // Rows without questions pass this loop untouched; in the others each question must have named
    // this document.
    for (const QString& name : questions.named())
        QCOMPARE(name, Caption);
}

void TestSaveRules::closing_data() {
    QTest::addColumn<bool>("modified");
    QTest::addColumn<Script>("script");
    // What the save callback returns. It has no effect in rows where saving is not called, such as
    // the unmodified one.
    QTest::addColumn<bool>("saveSucceeds");
    QTest::addColumn<bool>("closes");
    // Whether the save was called, not whether it worked: the row with the failing save expects
    // true here.
    QTest::addColumn<bool>("saved");

    QTest::newRow("unmodified: closes unasked") << false << Script{} << true << true << false;
    QTest::newRow("No: closes unsaved")
        << true << Script{{Asked::SaveChanges, Answer::No}} << true << true << false;
    QTest::newRow("Yes: saved, then closes")
        << true << Script{{Asked::SaveChanges, Answer::Yes}} << true << true << true;
    QTest::newRow("Yes, but the save fails or is declined: stays")
        << true << Script{{Asked::SaveChanges, Answer::Yes}} << false << false << true;
    QTest::newRow("Cancel: stays unsaved")
        << true << Script{{Asked::SaveChanges, Answer::Cancel}} << true << false << false;
}

void TestSaveRules::closing() {
    QFETCH(bool, modified);
    QFETCH(Script, script);
    QFETCH(bool, saveSucceeds);
    QFETCH(bool, closes);
    QFETCH(bool, saved);

    ScriptedQuestions questions(script);
    // Closing after No and closing after a good save both return true; this flag tells them apart.
    bool saveCalled = false;
    QCOMPARE(MayClose(modified, Caption, questions,
                      [&] {
                          saveCalled = true;
                          return saveSucceeds;
                      }),
             closes);
    QCOMPARE(saveCalled, saved);
    QVERIFY2(questions.done(), qPrintable(questions.fault()));
}

void TestSaveRules::reloading_data() {
    QTest::addColumn<bool>("modified");
    QTest::addColumn<Script>("script");
    QTest::addColumn<bool>("reloads");

    QTest::newRow("unmodified: at once") << false << Script{} << true;
    QTest::newRow("modified, changes given up")
        << true << Script{{Asked::DiscardChangesAndReload, Answer::Yes}} << true;
    QTest::newRow("modified, changes kept")
        << true << Script{{Asked::DiscardChangesAndReload, Answer::No}} << false;
}

void TestSaveRules::reloading() {
    QFETCH(bool, modified);
    QFETCH(Script, script);
    QFETCH(bool, reloads);

    ScriptedQuestions questions(script);
    // Unlike MayClose, this takes no callback: the rule only answers, and the reload itself is
    // left to the caller.
    QCOMPARE(MayReload(modified, Caption, questions), reloads);
    QVERIFY2(questions.done(), qPrintable(questions.fault()));
}

void TestSaveRules::quitting_data() {
    // A position in this list is the index handed to show and save, and the number in the names
    // doc0, doc1 and so on.
    QTest::addColumn<QList<bool>>("modified"); // the documents in tab order
    QTest::addColumn<Script>("script");
    QTest::addColumn<int>("failingSave"); // the document whose save fails, or -1
    QTest::addColumn<bool>("settingsFail");
    QTest::addColumn<bool>("quits");
    // Where settingsFail is set, the last entry is also the text the store step throws, so it must
    // not be empty there.
    QTest::addColumn<QStringList>("named"); // what the questions named, in order
    QTest::addColumn<QList<int>>("saved");  // the documents saved (or tried), in order
    // True even when the writing fails, since the attempt is what gets counted.
    QTest::addColumn<bool>("stores");       // the list of open files is written

    // The question for a modified document with no other modified one after it; it offers no
    // answer for all.
    const auto one = [](Answer answer) {
        return ScriptedQuestions::Reply{Asked::SaveChanges, answer};
    };
    const auto several = [](Answer answer) {
        return ScriptedQuestions::Reply{Asked::SaveChangesOfSeveral, answer};
    };
    // Used both as the thrown message and as the expected name in the question. Its non-ASCII
    // characters also check that the text survives the trip through std::string.
    const QString reason = QStringLiteral("无法写入设置文件“/x/vexlo2.ini”：Read-only file system");
    QTest::newRow("nothing modified: quits unasked")
        << QList<bool>{false, false} << Script{} << -1 << false << true << QStringList{}
        << QList<int>{} << true;
    QTest::newRow("one modified: the plain question")
        << QList<bool>{false, true, false} << Script{one(Answer::Yes)} << -1 << false << true
        << QStringList{"doc1"} << QList<int>{1} << true;
    // Document 1 is unmodified and skipped. Documents 0 and 2 still have modified ones after them
    // and get the question for several; 3 is the last and gets the plain one. No to 0 leaves saves
    // at 2 and 3.
    QTest::newRow("per document: for all offered while more follow, the last plain")
        << QList<bool>{true, false, true, true}
        << Script{several(Answer::No), several(Answer::Yes), one(Answer::Yes)} << -1 << false
        << true << QStringList{"doc0", "doc2", "doc3"} << QList<int>{2, 3} << true;
    // Only doc0 is named, yet 0, 1 and 3 are saved. The later two must still be shown before their
    // saves, or -1 would be recorded for them.
    QTest::newRow("save all at the first: the rest saved unasked")
        << QList<bool>{true, true, false, true} << Script{several(Answer::YesToAll)} << -1 << false
        << true << QStringList{"doc0"} << QList<int>{0, 1, 3} << true;
    QTest::newRow("save all after a per-document No")
        << QList<bool>{true, true, true} << Script{several(Answer::No), several(Answer::YesToAll)}
        << -1 << false << true << QStringList{"doc0", "doc1"} << QList<int>{1, 2} << true;
    QTest::newRow("save none: nothing saved, the files stored")
        << QList<bool>{true, false, true, true} << Script{several(Answer::NoToAll)} << -1 << false
        << true << QStringList{"doc0"} << QList<int>{} << true;
    // The earlier Yes stands: document 0 is saved, and the answer for all covers only 1 and 2.
    QTest::newRow("save none after a per-document Yes")
        << QList<bool>{true, true, true} << Script{several(Answer::Yes), several(Answer::NoToAll)}
        << -1 << false << true << QStringList{"doc0", "doc1"} << QList<int>{0} << true;
    QTest::newRow("Cancel at the first of several: everything kept")
        << QList<bool>{true, true, true} << Script{several(Answer::Cancel)} << -1 << false << false
        << QStringList{"doc0"} << QList<int>{} << false;
    QTest::newRow("Cancel at the second: the quit stops before anything is stored")
        << QList<bool>{true, true, true} << Script{several(Answer::No), several(Answer::Cancel)}
        << -1 << false << false << QStringList{"doc0", "doc1"} << QList<int>{} << false;
    // Document 0 is already saved when Cancel arrives, so each save follows its own answer and is
    // not held back until all questions are settled.
    QTest::newRow("Cancel at the last, asked plainly")
        << QList<bool>{true, true} << Script{several(Answer::Yes), one(Answer::Cancel)} << -1
        << false << false << QStringList{"doc0", "doc1"} << QList<int>{0} << false;
    // Document 1 is tried and fails, so 2 is never tried and the list of open files is not
    // written.
    QTest::newRow("save all, a save fails: the quit stops there")
        << QList<bool>{true, true, true} << Script{several(Answer::YesToAll)} << 1 << false << false
        << QStringList{"doc0"} << QList<int>{0, 1} << false;
    QTest::newRow("settings that cannot be written: quit all the same")
        << QList<bool>{false} << Script{{Asked::QuitWithoutSettings, Answer::Yes}} << -1 << true
        << true << QStringList{reason} << QList<int>{} << true;
    // The settings are written only after the documents are dealt with, so staying here does not
    // undo the save of document 0.
    QTest::newRow("settings that cannot be written: stay")
        << QList<bool>{true} << Script{one(Answer::Yes), {Asked::QuitWithoutSettings, Answer::No}}
        << -1 << true << false << QStringList{"doc0", reason} << QList<int>{0} << true;
}

void TestSaveRules::quitting() {
    QFETCH(QList<bool>, modified);
    QFETCH(Script, script);
    QFETCH(int, failingSave);
    QFETCH(bool, settingsFail);
    QFETCH(bool, quits);
    QFETCH(QStringList, named);
    QFETCH(QList<int>, saved);
    QFETCH(bool, stores);

    ScriptedQuestions questions(script);
    // No document is in view until show is called, so a save without a preceding show is recorded
    // as -1.
    int inView = -1;
    QList<int> saves;
    int stored = 0;
    const auto show = [&](int i) {
        inView = i;
        return QStringLiteral("doc%1").arg(i);
    };
    const auto save = [&](int i) {
        // A save's own questions and dialogs need their document in view: -1 marks one that
        // was not.
        saves << (inView == i ? i : -1);
        // Indexes start at 0, so a failingSave of -1 matches none and every save succeeds.
        return i != failingSave;
    };
    const auto storeOpenFiles = [&] {
        // Counted before the throw, so a failed attempt still shows up in stored.
        ++stored;
        if (settingsFail)
            throw std::runtime_error(named.constLast().toStdString());
    };
    // MayQuit must turn the exception from storeOpenFiles into a question; one that escaped would
    // fail the test.
    QCOMPARE(MayQuit(modified, show, save, storeOpenFiles, questions), quits);
    QCOMPARE(questions.named(), named);
    QCOMPARE(saves, saved);
    // Comparing with exactly 1 also catches a second write, for instance one made per document.
    QCOMPARE(stored, stores ? 1 : 0);
    QVERIFY2(questions.done(), qPrintable(questions.fault()));
}

// The guiless main sets up a QCoreApplication, so the tests need no display. The moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSaveRules)
#include "tst_saverules.moc"
