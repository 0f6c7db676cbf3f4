// When saving, closing, reloading and quitting ask, and what each answer leads to: the rules
// alone, against scripted answers, without a window.
#include "documents/SaveRules.h"
#include "support/ScriptedQuestions.h"

#include <QTest>

#include <stdexcept>

using Asked = ScriptedQuestions::Asked;
using Answer = Questions::Answer;
using Script = QList<ScriptedQuestions::Reply>;

Q_DECLARE_METATYPE(ScriptedQuestions::Reply)

namespace {

const QString Caption = QStringLiteral("boot.asm");

// How one save of a document ends.
enum class Saved { Written, NameChosenFirst, Stopped, Declined };

// A save as the window makes it: the route, then, for a write, the questions about losses.
Saved Save(bool named, bool changedOnDisk, bool lost, bool dropped, Questions& questions) {
    switch (RouteSave(named, changedOnDisk, Caption, questions)) {
    case SaveRoute::SaveAs:
        return Saved::NameChosenFirst;
    case SaveRoute::Stop:
        return Saved::Stopped;
    case SaveRoute::Write:
        break;
    }
    return MayWriteWithLosses(lost, dropped, Caption, QStringLiteral("cp936"), questions)
               ? Saved::Written
               : Saved::Declined;
}

} // namespace

Q_DECLARE_METATYPE(Saved)

class TestSaveRules : public QObject {
    Q_OBJECT
private slots:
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
    QTest::addColumn<bool>("named");
    QTest::addColumn<bool>("changedOnDisk");
    QTest::addColumn<bool>("lost");    // characters the encoding cannot hold
    QTest::addColumn<bool>("dropped"); // bytes that could not be read
    QTest::addColumn<Script>("script");
    QTest::addColumn<Saved>("saved");

    QTest::newRow("nothing to ask")
        << true << false << false << false << Script{} << Saved::Written;
    QTest::newRow("never saved: a name first, nothing asked yet")
        << false << true << true << true << Script{} << Saved::NameChosenFirst;
    QTest::newRow("changed on disk, overwritten")
        << true << true << false << false << Script{{Asked::OverwriteChangedFile, Answer::Yes}}
        << Saved::Written;
    QTest::newRow("changed on disk, left alone")
        << true << true << true << false << Script{{Asked::OverwriteChangedFile, Answer::No}}
        << Saved::Stopped;
    QTest::newRow("characters lost, accepted")
        << true << false << true << false << Script{{Asked::SaveLosingCharacters, Answer::Yes}}
        << Saved::Written;
    QTest::newRow("characters lost, declined")
        << true << false << true << false << Script{{Asked::SaveLosingCharacters, Answer::No}}
        << Saved::Declined;
    QTest::newRow("bytes dropped, declined")
        << true << false << false << true << Script{{Asked::SaveDroppingBytes, Answer::No}}
        << Saved::Declined;
    QTest::newRow("both losses: characters first, then bytes")
        << true << false << true << true
        << Script{{Asked::SaveLosingCharacters, Answer::Yes},
                  {Asked::SaveDroppingBytes, Answer::Yes}}
        << Saved::Written;
    QTest::newRow("both losses, characters declined: bytes not asked")
        << true << false << true << true << Script{{Asked::SaveLosingCharacters, Answer::No}}
        << Saved::Declined;
    QTest::newRow("changed on disk, overwritten, then bytes declined")
        << true << true << false << true
        << Script{{Asked::OverwriteChangedFile, Answer::Yes},
                  {Asked::SaveDroppingBytes, Answer::No}}
        << Saved::Declined;
}

void TestSaveRules::saving() {
    QFETCH(bool, named);
    QFETCH(bool, changedOnDisk);
    QFETCH(bool, lost);
    QFETCH(bool, dropped);
    QFETCH(Script, script);
    QFETCH(Saved, saved);

    ScriptedQuestions questions(script);
    QCOMPARE(Save(named, changedOnDisk, lost, dropped, questions), saved);
    QVERIFY2(questions.done(), qPrintable(questions.fault()));
    for (const QString& name : questions.named())
        QCOMPARE(name, Caption);
}

void TestSaveRules::closing_data() {
    QTest::addColumn<bool>("modified");
    QTest::addColumn<Script>("script");
    QTest::addColumn<bool>("saveSucceeds");
    QTest::addColumn<bool>("closes");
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
    QCOMPARE(MayReload(modified, Caption, questions), reloads);
    QVERIFY2(questions.done(), qPrintable(questions.fault()));
}

void TestSaveRules::quitting_data() {
    QTest::addColumn<QList<bool>>("modified"); // the documents in tab order
    QTest::addColumn<Script>("script");
    QTest::addColumn<bool>("settingsFail");
    QTest::addColumn<bool>("quits");
    QTest::addColumn<QStringList>("named"); // what the questions named, in order
    QTest::addColumn<int>("saves");
    QTest::addColumn<bool>("stores"); // the list of open files is written

    const ScriptedQuestions::Reply no{Asked::SaveChanges, Answer::No};
    const ScriptedQuestions::Reply yes{Asked::SaveChanges, Answer::Yes};
    const QString reason = QStringLiteral("无法写入设置文件“/x/vexlo2.ini”：Read-only file system");
    QTest::newRow("nothing modified: quits unasked")
        << QList<bool>{false, false} << Script{} << false << true << QStringList{} << 0 << true;
    QTest::newRow("the modified ones asked in tab order")
        << QList<bool>{true, false, true} << Script{no, yes} << false << true
        << QStringList{"doc0", "doc2"} << 1 << true;
    QTest::newRow("Cancel at the second: the quit stops before anything is stored")
        << QList<bool>{true, true, true} << Script{no, {Asked::SaveChanges, Answer::Cancel}}
        << false << false << QStringList{"doc0", "doc1"} << 0 << false;
    QTest::newRow("settings that cannot be written: quit all the same")
        << QList<bool>{false} << Script{{Asked::QuitWithoutSettings, Answer::Yes}} << true << true
        << QStringList{reason} << 0 << true;
    QTest::newRow("settings that cannot be written: stay")
        << QList<bool>{true} << Script{yes, {Asked::QuitWithoutSettings, Answer::No}} << true
        << false << QStringList{"doc0", reason} << 1 << true;
}

void TestSaveRules::quitting() {
    QFETCH(QList<bool>, modified);
    QFETCH(Script, script);
    QFETCH(bool, settingsFail);
    QFETCH(bool, quits);
    QFETCH(QStringList, named);
    QFETCH(int, saves);
    QFETCH(bool, stores);

    ScriptedQuestions questions(script);
    int saved = 0;
    int stored = 0;
    const auto mayClose = [&](int i) {
        return MayClose(modified[i], QStringLiteral("doc%1").arg(i), questions, [&] {
            ++saved;
            return true;
        });
    };
    const auto storeOpenFiles = [&] {
        ++stored;
        if (settingsFail)
            throw std::runtime_error(named.constLast().toStdString());
    };
    QCOMPARE(MayQuit(static_cast<int>(modified.size()), mayClose, storeOpenFiles, questions),
             quits);
    QCOMPARE(questions.named(), named);
    QCOMPARE(saved, saves);
    QCOMPARE(stored, stores ? 1 : 0);
    QVERIFY2(questions.done(), qPrintable(questions.fault()));
}

QTEST_GUILESS_MAIN(TestSaveRules)
#include "tst_saverules.moc"
