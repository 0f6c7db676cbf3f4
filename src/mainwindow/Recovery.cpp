#include "mainwindow/Unit1.h"

#include "assembling/CompilerGroup.h"
#include "documents/DocumentList.h"
#include "documents/InterruptedSaves.h"
#include "documents/RecoveryFile.h"
#include "documents/RecoverySession.h"
#include "documents/RecoveryWriter.h"
#include "documents/SavedAlready.h"
#include "platform/AccessKeys.h"
#include "platform/ErrorReport.h"
#include "platform/editor/SourceEditor.h"
#include "platform/files/FileError.h"
#include "platform/files/FileStamp.h"
#include "platform/files/SaveMarker.h"
#include "platform/files/TextFile.h"
#include "settings/Config.h"
#include "settings/RecentFiles.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <cstring>

namespace {

// Typing that never pauses is still kept this often.
constexpr std::chrono::seconds LongestWait{30};

} // namespace

void TForm1::StartRecovery(const QString& root) {
    Recovery = std::make_unique<RecoverySession>(root);
    RecoveryWrites = new RecoveryWriter(this);
    connect(RecoveryWrites, &RecoveryWriter::finished, this,
            [this](int error) { recoveryWritten(error); });
    RecoveryTimer = new QTimer(this);
    RecoveryTimer->setSingleShot(true);
    connect(RecoveryTimer, &QTimer::timeout, this, [this] {
        RunCommand(this, QStringLiteral("保存恢复文件"), [this] { keepForRecovery(); });
    });
    // A save that is killed is found through its marker by the start that claims this folder.
    SetSaveMarkerFolder(Recovery->isReady() ? Recovery->folder() : QString());
    if (!Recovery->isReady())
        recoveryWritten(EACCES);
    for (const auto& doc : *Tabs)
        recoveryTextChanged(doc->Editor);
}

void TForm1::recoveryTextChanged(QWidget* page) {
    TDocWin* doc = DocOf(page);
    if (!doc || !RecoveryTimer)
        return;
    doc->RecoveryDirty = true;
    // Restarted by every key, but not beyond the longest wait since the first unkept change.
    if (!RecoveryTimer->isActive())
        RecoveryWaiting.start();
    const auto waited = std::chrono::milliseconds(RecoveryWaiting.elapsed());
    RecoveryTimer->start(waited >= LongestWait ? std::chrono::milliseconds(0) : RecoveryPause);
}

RecoveryIndex TForm1::recoveryIndex(const TDocWin& doc) {
    RecoveryIndex index;
    index.fileName = doc.FileName;
    index.caption = UnescapeCaption(PageControl1->tabText(PageControl1->indexOf(doc.Editor)));
    index.encoding = doc.Encoding;
    index.byteOrderMark = doc.ByteOrderMark;
    index.disk = doc.Disk.known();
    index.time = QDateTime::currentDateTimeUtc();
    const auto pieces = doc.Editor->contentsAroundGap();
    index.textBytes = qint64(pieces[0].size() + pieces[1].size());
    return index;
}

void TForm1::takeForRecovery(bool atEnd, std::vector<RecoverySnapshot>& wholes,
                             std::vector<RecoveryEdit>& edits) {
    struct Taken {
        TDocWin* doc;
        RecoveryIndex index;
        std::array<std::string_view, 2> text;
        std::optional<JournalEdit> edit;
    };
    std::vector<Taken> taken;
    for (const auto& doc : *Tabs) {
        // At the end every modified document is looked at: its last write may have been cut
        // short.
        if (!doc->IsModified() || !(doc->RecoveryDirty || atEnd))
            continue;
        RecoveryIndex index = recoveryIndex(*doc);
        const auto text = doc->Editor->contentsAroundGap();
        auto edit = doc->RecoveryKept.edit(index, doc->Editor->changes(), text);
        taken.push_back({doc.get(), std::move(index), text, std::move(edit)});
    }
    // The child that writes the whole texts appends the edits beside them, but cannot write a
    // file whole again from what it holds (that reads and allocates): a rewrite that is due
    // waits for a keep of edits alone.
    const bool forking = std::any_of(taken.begin(), taken.end(),
                                     [](const Taken& one) { return !one.edit.has_value(); });
    for (Taken& one : taken) {
        TDocWin& doc = *one.doc;
        const std::string file = QFile::encodeName(Recovery->fileOf(doc.RecoveryId)).toStdString();
        const std::size_t length = one.text[0].size() + one.text[1].size();
        doc.Editor->forgetChanges();
        doc.RecoveryDirty = false;
        if (!one.edit) {
            wholes.push_back({file, FormatRecoveryIndex(one.index), one.text});
            doc.RecoveryKept.keptWhole(one.index, length);
            continue;
        }
        if (one.edit->bytes.empty())
            continue;
        doc.RecoveryKept.appended(*one.edit, length);
        const bool rewrite = !forking && !atEnd && doc.RecoveryKept.rewriteDue();
        if (rewrite)
            doc.RecoveryKept.rewritten();
        edits.push_back({file, std::move(one.edit->bytes), rewrite});
    }
}

void TForm1::keepForRecovery() {
    if (Closing || !Recovery || !Recovery->isReady())
        return;
    if (RecoveryWrites->isRunning()) {
        RecoveryTimer->start(RecoveryPause);
        return;
    }
    forgetUnmodifiedRecovery();
    std::vector<RecoverySnapshot> wholes;
    std::vector<RecoveryEdit> edits;
    takeForRecovery(false, wholes, edits);
    if (!wholes.empty())
        RecoveryWrites->start(std::move(wholes), std::move(edits));
    else if (!edits.empty())
        RecoveryWrites->append(std::move(edits));
}

void TForm1::recoveryWritten(int error) {
    // Saved or closed while the child wrote: its file is not wanted.
    forgetUnmodifiedRecovery();
    if (error == 0) {
        // A file that went while its edit was appended (the writer takes that for a document
        // saved meanwhile) is written whole again.
        bool gone = false;
        for (const auto& doc : *Tabs) {
            if (doc->IsModified() && doc->RecoveryKept.kept() &&
                !QFileInfo::exists(Recovery->fileOf(doc->RecoveryId))) {
                doc->RecoveryKept.lost();
                doc->RecoveryDirty = true;
                gone = true;
            }
        }
        if (gone && !Closing)
            RecoveryTimer->start(RecoveryPause);
        return;
    }
    // Kept again, whole, at the next pause; the user hears of it once, and types on.
    for (const auto& doc : *Tabs) {
        doc->RecoveryDirty = doc->RecoveryDirty || doc->IsModified();
        doc->RecoveryKept.lost();
    }
    if (RecoveryReported)
        return;
    RecoveryReported = true;
    const QString where =
        Recovery && !Recovery->reason().isEmpty()
            ? Recovery->reason()
            : QStringLiteral("%1：%2").arg(Recovery ? Recovery->folder() : QString(),
                                           QString::fromLocal8Bit(std::strerror(error)));
    auto* box = new QMessageBox(
        QMessageBox::Warning, windowTitle(),
        QStringLiteral("无法保存恢复文件：%1\n未保存的修改在程序意外结束时将会丢失。").arg(where),
        QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("RecoveryWarning"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Not modal: typing goes on while it is shown.
    box->setWindowModality(Qt::NonModal);
    box->show();
}

void TForm1::forgetRecovery(TDocWin& doc) {
    doc.RecoveryKept.lost();
    if (Recovery)
        Recovery->remove(doc.RecoveryId);
}

void TForm1::forgetUnmodifiedRecovery() {
    if (!Recovery || RecoveryWrites->isRunning())
        return;
    for (const auto& doc : *Tabs) {
        if (!doc->IsModified())
            forgetRecovery(*doc);
    }
    // Closed documents' files: none but the open ones' may stay.
    const QDir folder(Recovery->folder());
    for (const QString& name : folder.entryList({QStringLiteral("*.recovery")}, QDir::Files)) {
        const int id = name.section(QLatin1Char('.'), 0, 0).toInt();
        bool open = false;
        for (const auto& doc : *Tabs)
            open = open || (doc->RecoveryId == id && doc->IsModified());
        if (!open)
            QFile::remove(folder.filePath(name));
    }
}

void TForm1::OfferRecovery(const QString& root) {
    std::vector<OrphanedSession> orphans = ClaimOrphanedSessions(root);
    // The files first: a recovered text saved afterwards goes into a file that is whole again.
    for (const OrphanedSession& orphan : orphans) {
        const QStringList failures =
            SettleInterruptedSaves(orphan, Asking, [this] { return Ending; });
        if (Ending)
            return;
        for (const QString& failure : failures)
            ReportError(this, failure, ErrorChoices::GoOn);
    }
    QStringList files;
    QStringList names;
    QStringList warnings;
    QStringList keptAside;
    for (OrphanedSession& orphan : orphans) {
        for (const QString& file : orphan.files()) {
            const auto record = ReadRecoveryFile(file);
            if (!record)
                continue;
            const QString name =
                record->index.fileName.isEmpty() ? record->index.caption : record->index.fileName;
            // Held to the limit of opening a file; the text stays the user's, out of the folder
            // that goes.
            if (record->condition == RecoveryCondition::TooLarge) {
                const QString kept = orphan.keepAside(file);
                keptAside << QStringLiteral("“%1”的恢复文件太大（%2），无法恢复；文件保留在“%3”。")
                                 .arg(name,
                                      QLocale().formattedDataSize(record->recordedBytes, 1,
                                                                  QLocale::DataSizeSIFormat),
                                      QDir::toNativeSeparators(kept.isEmpty() ? file : kept));
                continue;
            }
            // Nothing is lost of a text its file already holds: the offer would be a false alarm.
            if (SavedAlready(*record))
                continue;
            files << file;
            names << name;
            const QString warning = RecoveryWarning(*record, name);
            if (!warning.isEmpty())
                warnings << warning;
        }
    }
    if (!keptAside.isEmpty())
        ReportError(this, keptAside.join(QLatin1Char('\n')), ErrorChoices::GoOn);
    if (Ending)
        return;
    if (!files.isEmpty()) {
        QMessageBox box(
            QMessageBox::Question, windowTitle(),
            QStringLiteral("上次有未保存的修改没有保存：%1。是否恢复？").arg(names.join("、")),
            QMessageBox::Yes | QMessageBox::No, this);
        // A damaged file is never offered as whole: what is missing is said under the question.
        box.setInformativeText(warnings.join(QLatin1Char('\n')));
        box.button(QMessageBox::Yes)->setText(QStringLiteral("是"));
        box.button(QMessageBox::No)->setText(QStringLiteral("否"));
        box.setDefaultButton(QMessageBox::Yes);
        const int answer = box.exec();
        // Ended by a signal while asking: the files stay for the next start.
        if (Ending)
            return;
        if (answer == QMessageBox::Yes) {
            for (const QString& file : files) {
                RunCommand(this, QStringLiteral("恢复未保存的修改"),
                           [this, &file] { restoreDocument(file); });
            }
        }
    }
    for (OrphanedSession& orphan : orphans)
        orphan.discard();
}

bool TForm1::restoreDocument(const QString& file) {
    const auto record = ReadRecoveryFile(file);
    if (!record)
        return false;
    const RecoveryIndex& index = record->index;
    TDocWin* doc = nullptr;
    // A file that opened again as remembered takes the recovered text in its own tab.
    for (int i = 0; i < PageControl1->count() && !index.fileName.isEmpty(); ++i) {
        TDocWin* open = DocOf(PageControl1->widget(i));
        if (open->FileName == index.fileName) {
            doc = open;
            const QSignalBlocker blocker(PageControl1);
            PageControl1->setCurrentIndex(i);
        }
    }
    const bool fresh = !doc;
    if (fresh) {
        DoLoadFile(QString(), QString());
        doc = ActiveDoc();
        doc->FileName = index.fileName;
        PageControl1->setTabText(PageControl1->currentIndex(),
                                 EscapeCaption(index.fileName.isEmpty()
                                                   ? index.caption
                                                   : QFileInfo(index.fileName).fileName()));
    }
    doc->Encoding = index.encoding;
    doc->ByteOrderMark = index.byteOrderMark;
    if (fresh)
        adoptLineEnds(*doc);
    doc->DroppedBytes = false;
    doc->RewrittenBreaks = false;
    // What the file was when the text was taken: a change since then is asked about.
    doc->Disk.remember(index.disk);
    doc->Editor->setDocumentText(record->text);
    doc->Editor->setModified(true);
    doc->UnsavedOutsideText = true;
    // Kept in this window's folder at once, so that another crash loses nothing either. Its
    // edits may end in one cut short: the next keep writes the text whole.
    doc->RecoveryKept.lost();
    if (Recovery && Recovery->adopt(file, doc->RecoveryId))
        doc->RecoveryDirty = false;
    ShowStatus();
    return true;
}

void TForm1::adoptLineEnds(TDocWin& doc) {
    // The kept text has CR LF whatever its file has, and 按原文件 must write the file's own.
    if (doc.FileName.isEmpty() || !QFileInfo(doc.FileName).isFile())
        return;
    try {
        const TextFileContents file = ReadTextFileAs(doc.FileName, doc.Encoding);
        doc.LineEnding = file.breaks.most();
        doc.MixedLineEnds = file.breaks.mixed();
    } catch (const FileError&) {
        // A file that cannot be read now leaves the ends a new document has; saving it will
        // tell why it cannot be written, if it cannot.
    }
}

void TForm1::EndWithoutAsking() {
    if (Ending)
        return;
    Ending = true;
    Closing = true;
    // The compiler would write its outputs after the window is gone.
    CompilerProcesses->end();
    if (Recovery && Recovery->isReady()) {
        // A write cut short leaves nothing to append to.
        if (!RecoveryWrites->wait(1000)) {
            for (const auto& doc : *Tabs)
                doc->RecoveryKept.lost();
        }
        for (const auto& doc : *Tabs) {
            if (!doc->IsModified())
                forgetRecovery(*doc);
        }
        std::vector<RecoverySnapshot> wholes;
        std::vector<RecoveryEdit> edits;
        takeForRecovery(true, wholes, edits);
        RecoveryWriter::WriteNow(wholes, edits);
    }
    if (MayRemember()) {
        try {
            WriteRecentFiles(openFileList());
        } catch (const std::exception&) {
            // Nobody is left to tell.
        }
    }
    hide();
    // Every event loop ends, a dialog's included; those that would start return at once.
    QCoreApplication::exit(0);
}
