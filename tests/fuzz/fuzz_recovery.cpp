// Recovery files as the next start reads them. With the first byte even, the rest is a recovery
// file as a damaged disk or another program may leave it: reading it must never fail in any
// other way than refusing it, and what it gives must agree with what it says of itself (no more
// text than the recorded length, none of a text over the editor's limit). With the first byte
// odd, the rest is a document's text, kept as the window keeps it: it must read back whole and
// byte for byte; cut short, it must give what the file holds of it but for the start of a
// character cut at its end (a text that was UTF-8 stays UTF-8); with one bit changed, it must
// never read back as whole. An edit appended to it reads back applied, and cut or damaged gives
// back the text before it.

#include "FuzzCheck.h"

#include "documents/RecoveryFile.h"
#include "documents/RecoveryWriter.h"
#include "platform/files/TextFile.h"
#include "platform/files/encodings/UTF8.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace {

const QString& RecoveryPath() {
    static const QTemporaryDir folder;
    static const QString path = folder.filePath(QStringLiteral("1.recovery"));
    return path;
}

void WriteBytes(std::string_view bytes) {
    QFile file(RecoveryPath());
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(file.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size()));
}

std::string ReadBytes() {
    QFile file(RecoveryPath());
    FUZZ_CHECK(file.open(QIODevice::ReadOnly));
    return file.readAll().toStdString();
}

void CheckRecord(const RecoveryRecord& record) {
    FUZZ_CHECK(record.recordedBytes >= 0);
    FUZZ_CHECK(qint64(record.text.size()) <= record.recordedBytes);
    switch (record.condition) {
    case RecoveryCondition::TooLarge:
        FUZZ_CHECK(record.recordedBytes > MaxTextBytes && record.text.empty());
        break;
    case RecoveryCondition::Cut:
        FUZZ_CHECK(qint64(record.text.size()) < record.recordedBytes);
        FUZZ_CHECK(!RecoveryWarning(record, QStringLiteral("a")).isEmpty());
        break;
    case RecoveryCondition::Corrupt:
        FUZZ_CHECK(!RecoveryWarning(record, QStringLiteral("a")).isEmpty());
        break;
    case RecoveryCondition::Whole:
        FUZZ_CHECK(qint64(record.text.size()) == record.recordedBytes);
        FUZZ_CHECK(RecoveryWarning(record, QStringLiteral("a")).isEmpty());
        break;
    }
}

void CheckAnyFile(std::string_view bytes) {
    WriteBytes(bytes);
    if (const std::optional<RecoveryRecord> record = ReadRecoveryFile(RecoveryPath()))
        CheckRecord(*record);
}

// An edit appended to the kept text reads back applied; cut anywhere inside it, or with one
// bit of it changed, the file gives back the text before it and nothing else.
void CheckEdit(const RecoverySnapshot& snapshot, std::string_view text, std::size_t seed) {
    const std::size_t at = seed % (text.size() + 1);
    const std::size_t removed = std::min<std::size_t>(text.size() - at, seed % 5);
    const std::string_view inserted = text.substr(0, std::min<std::size_t>(text.size(), 7));
    std::string edited(text);
    edited.replace(at, removed, inserted);
    FUZZ_CHECK(RecoveryWriter::WriteNow({snapshot}, {}) == 0);
    const std::string before = ReadBytes();
    const RecoveryEdit edit{snapshot.file, FormatRecoveryEdit(at, removed, {inserted, {}})};
    FUZZ_CHECK(RecoveryWriter::WriteNow({}, {edit}) == 0);
    const std::optional<RecoveryRecord> whole = ReadRecoveryFile(RecoveryPath());
    FUZZ_CHECK(whole && whole->condition == RecoveryCondition::Whole && whole->text == edited);

    const std::string kept = ReadBytes();
    FUZZ_CHECK(kept == before + edit.bytes);
    WriteBytes(std::string_view(kept).substr(0, before.size() + seed % edit.bytes.size()));
    const std::optional<RecoveryRecord> cut = ReadRecoveryFile(RecoveryPath());
    FUZZ_CHECK(cut && cut->condition == RecoveryCondition::Whole && cut->text == text);
    std::string changed = kept;
    const std::size_t flipped = before.size() + seed % edit.bytes.size();
    changed[flipped] = static_cast<char>(changed[flipped] ^ (1 << (seed % 8)));
    WriteBytes(changed);
    const std::optional<RecoveryRecord> damaged = ReadRecoveryFile(RecoveryPath());
    FUZZ_CHECK(damaged);
    CheckRecord(*damaged);
    FUZZ_CHECK(damaged->condition == RecoveryCondition::Whole ||
               damaged->condition == RecoveryCondition::Corrupt);
    FUZZ_CHECK(damaged->text == text);
}

void CheckKeptText(std::string_view text) {
    RecoveryIndex index;
    index.fileName = QStringLiteral("/tmp/kept.asm");
    index.caption = QStringLiteral("kept.asm");
    index.encoding = "utf8";
    index.textBytes = qint64(text.size());
    // In two pieces, as the editor holds its text around the gap.
    const std::size_t gap = text.size() / 3;
    const RecoverySnapshot snapshot{QFile::encodeName(RecoveryPath()).toStdString(),
                                    FormatRecoveryIndex(index),
                                    {text.substr(0, gap), text.substr(gap)}};
    FUZZ_CHECK(RecoveryWriter::WriteNow({snapshot}, {}) == 0);
    const std::optional<RecoveryRecord> whole = ReadRecoveryFile(RecoveryPath());
    FUZZ_CHECK(whole && whole->condition == RecoveryCondition::Whole && whole->text == text);
    FUZZ_CHECK(whole->index.caption == index.caption && whole->index.encoding == index.encoding);

    const std::string kept = ReadBytes();
    const std::size_t textStart = snapshot.index.size();
    // Cut anywhere, or one byte of the text or its checksum changed: never whole again.
    const std::size_t cut = text.empty() ? 0 : static_cast<unsigned char>(text[0]) % kept.size();
    WriteBytes(std::string_view(kept).substr(0, cut));
    if (const std::optional<RecoveryRecord> record = ReadRecoveryFile(RecoveryPath())) {
        CheckRecord(*record);
        FUZZ_CHECK(record->condition != RecoveryCondition::Whole);
        FUZZ_CHECK(std::string_view(text).starts_with(record->text));
        const std::size_t present = std::min(cut - std::min(cut, textStart), text.size());
        FUZZ_CHECK(record->text.size() <= present && record->text.size() + 3 >= present);
        if (encodings::IsLooselyWellFormedUTF8(text))
            FUZZ_CHECK(encodings::IsLooselyWellFormedUTF8(record->text));
    }
    if (kept.size() > textStart) {
        std::string changed = kept;
        const std::size_t at = textStart + cut % (kept.size() - textStart);
        changed[at] = static_cast<char>(changed[at] ^ (1 << (cut % 8)));
        WriteBytes(changed);
        const std::optional<RecoveryRecord> record = ReadRecoveryFile(RecoveryPath());
        FUZZ_CHECK(record);
        CheckRecord(*record);
        FUZZ_CHECK(record->condition == RecoveryCondition::Corrupt);
    }
    CheckEdit(snapshot, text, cut);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] % 2 == 0)
        CheckAnyFile(bytes);
    else
        CheckKeptText(bytes);
    return 0;
}
