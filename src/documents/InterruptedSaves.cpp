/*
 * Settles saves that were cut off, one marker at a time. SettleInterruptedSaves() collects what
 * the marker and the file system tell through FactsOf(), and DecideInterruptedSave(), which
 * touches no file, picks the step. Only if that step is Ask are file contents compared, and the
 * same decision is then made again with the results. The file beside is dealt with before the
 * marker is unlinked, so a run that stops in between finds the marker again.
 */
#include "documents/InterruptedSaves.h"

#include "documents/Questions.h"
#include "documents/RecoveryFile.h"
#include "documents/RecoverySession.h"
#include "documents/SameFile.h"
#include "documents/SavedAlready.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/SameBytes.h"
#include "platform/files/SaveMarker.h"
#include "platform/files/SaveNames.h"

#include <QFile>

#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gathers only what names, processes and file status tell. The two content facts stay false until
// the caller has compared the bytes.
InterruptedSaveFacts FactsOf(const OrphanedSession& orphan, const SaveMarker& marker) {
    InterruptedSaveFacts facts;
    facts.inPlace = marker.kind == SaveMarker::Kind::InPlace;
    const std::optional<pid_t> writer = facts.inPlace
                                            ? WriterOfKeptCopy(marker.file, marker.beside)
                                            : WriterOfTemporary(marker.file, marker.beside);
    // The window whose folder this is saves in its own process: its lock, taken over, tells that
    // it is gone. Another writer is asked after by its state.
    const bool writerGone = marker.writer == orphan.owner() || !ProcessRuns(marker.writer);
    // An empty writer equals no process id, so a name that does not fit the save's pattern leaves
    // this false, and the decision is then to forget the marker without removing the file beside.
    facts.besideIsOurs = writer == marker.writer && writerGone;
    struct stat info {};
    // lstat() does not follow a symbolic link, so a link under this name does not count as the
    // save's file.
    facts.besideExists = ::lstat(marker.beside.constData(), &info) == 0 && S_ISREG(info.st_mode);
    facts.besideSize = facts.besideExists ? info.st_size : 0;
    facts.size = marker.size;
    facts.newSize = marker.newSize;
    // Device and inode tell whether the path still leads to the file the save began with; another
    // file put under the same name fails this.
    facts.sameFile = ::stat(marker.file.constData(), &info) == 0 && info.st_dev == marker.device &&
                     info.st_ino == marker.inode;
    facts.fileSize = facts.sameFile ? info.st_size : 0;
    return facts;
}

// The file holds exactly the copy kept beside it.
bool HoldsKeptCopy(const SaveMarker& marker) {
    QFile copy(QFile::decodeName(marker.beside));
    if (!copy.open(QIODevice::ReadOnly))
        return false;
    // An empty file cannot be mapped, so an empty copy is compared as no bytes at all.
    if (copy.size() == 0)
        return FileHoldsExactly(marker.file, {});
    const uchar* bytes = copy.map(0, copy.size());
    // A copy that cannot be mapped proves nothing; false keeps the question open instead of
    // letting the copy be removed.
    if (!bytes)
        return false;
    const std::string_view text(reinterpret_cast<const char*>(bytes),
                                static_cast<std::size_t>(copy.size()));
    return FileHoldsExactly(marker.file, std::span(&text, 1));
}

// The file holds what saving one of the orphan's kept texts of it writes (a text read whole).
bool HoldsKeptText(const OrphanedSession& orphan, const SaveMarker& marker) {
    const QString file = QFile::decodeName(marker.file);
    for (const QString& kept : orphan.files()) {
        const std::optional<RecoveryRecord> record = ReadRecoveryFile(kept);
        if (record && SameFile(record->index.fileName, file) && SavedAlready(*record))
            return true;
    }
    return false;
}

// Writes the kept copy back into the file and lets the copy go; false with the reason.
bool PutBack(const SaveMarker& marker, QString* reason) {
    QFile copy(QFile::decodeName(marker.beside));
    if (!copy.open(QIODevice::ReadOnly)) {
        *reason = QStringLiteral("无法读取文件“%1”：%2").arg(copy.fileName(), copy.errorString());
        return false;
    }
    const uchar* bytes = copy.map(0, copy.size());
    if (!bytes) {
        *reason = QStringLiteral("无法读取文件“%1”：%2").arg(copy.fileName(), copy.errorString());
        return false;
    }
    QString why;
    const std::string_view text(reinterpret_cast<const char*>(bytes),
                                static_cast<std::size_t>(copy.size()));
    if (!WriteFileAtomically(QFile::decodeName(marker.file), text, &why)) {
        *reason = QStringLiteral("无法写入文件“%1”：%2").arg(QFile::decodeName(marker.file), why);
        return false;
    }
    // The text is a view into this mapping, so it is released only after the write. The copy is
    // unlinked last: a failed write has returned above and left it in place.
    copy.unmap(const_cast<uchar*>(bytes));
    copy.close();
    ::unlink(marker.beside.constData());
    return true;
}

} // namespace

InterruptedSaveStep DecideInterruptedSave(const InterruptedSaveFacts& facts) {
    if (!facts.besideIsOurs || !facts.besideExists)
        return InterruptedSaveStep::Forget;
    // A kept copy shorter than the old file was never finished, so writing into the file had not
    // begun: with a size of 1000 and a copy of 600, the copy goes.
    if (!facts.inPlace || facts.besideSize < facts.size)
        return InterruptedSaveStep::RemoveBeside;
    // From here the copy has exactly the old length and the file its old identity, which putting
    // it back relies on.
    if (facts.besideSize > facts.size || !facts.sameFile)
        return InterruptedSaveStep::LeaveCopy;
    // The file takes its new length only once every byte is written: as it grows past its old
    // end, or cut to it after the last write. Where the lengths are equal nothing tells.
    if (facts.newSize >= 0 && facts.newSize != facts.size && facts.fileSize == facts.newSize)
        return InterruptedSaveStep::RemoveBeside;
    // Both are false on the first pass, so what the lengths leave open falls through to Ask. For a
    // save from 1000 to 1200 bytes, a file of 1200 was settled above, while one of 1100 comes
    // here, as does any save whose newSize is 1000 or -1.
    if (facts.fileHoldsOld || facts.fileHoldsNew)
        return InterruptedSaveStep::RemoveBeside;
    return InterruptedSaveStep::Ask;
}

QStringList SettleInterruptedSaves(const OrphanedSession& orphan, Questions& questions,
                                   const std::function<bool()>& ending) {
    QStringList failures;
    for (const FoundSaveMarker& found : FindSaveMarkers(orphan.folder())) {
        // A marker file that yielded no marker names nothing to settle and is just unlinked below.
        if (found.marker) {
            const SaveMarker& marker = *found.marker;
            InterruptedSaveFacts facts = FactsOf(orphan, marker);
            InterruptedSaveStep step = DecideInterruptedSave(facts);
            if (step == InterruptedSaveStep::Ask) {
                facts.fileHoldsOld = HoldsKeptCopy(marker);
                // The kept recovery texts are read only if the old content did not match, since
                // either match settles the step.
                facts.fileHoldsNew = !facts.fileHoldsOld && HoldsKeptText(orphan, marker);
                step = DecideInterruptedSave(facts);
            }
            switch (step) {
            case InterruptedSaveStep::RemoveBeside:
                ::unlink(marker.beside.constData());
                break;
            case InterruptedSaveStep::Ask: {
                const bool putBack = questions.putBackInterruptedSave(
                    QFile::decodeName(marker.file), QFile::decodeName(marker.beside));
                // The program may have begun to end while the question was open. The answer is
                // then dropped, and returning before the unlink below keeps this marker and those
                // not yet reached.
                if (ending && ending())
                    return failures;
                if (putBack) {
                    QString reason;
                    // The marker goes even when this fails, so the message names the kept copy for
                    // the user to find.
                    if (!PutBack(marker, &reason))
                        failures << QStringLiteral("%1；保存前的内容仍保存在“%2”")
                                        .arg(reason, QFile::decodeName(marker.beside));
                }
                break;
            }
            case InterruptedSaveStep::Forget:
            case InterruptedSaveStep::LeaveCopy:
                break;
            }
        }
        ::unlink(found.path.constData());
    }
    return failures;
}
