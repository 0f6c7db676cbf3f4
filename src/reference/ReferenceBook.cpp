/*
 * Keeps the reference entries in one vector, beside a hash from each name to its entry's index,
 * and answers exact lookups and ranked searches from the two. A load parses and indexes into
 * locals first, then replaces both members. The pointers that find and search return point into
 * the vector, so a later successful load leaves them dangling.
 */
#include "reference/ReferenceBook.h"

#include "reference/ReferenceReader.h"

#include <QFile>

#include <algorithm>
#include <limits>

void ReferenceBook::LoadFromFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ReferenceError(QStringLiteral("%1: %2").arg(path, file.errorString()).toStdString());
    LoadFromBytes(file.readAll(), path);
}

void ReferenceBook::LoadFromBytes(const QByteArray& bytes, const QString& path) {
    std::vector<ReferenceEntry> entries = ReadReference(bytes, path);
    QHash<QString, std::size_t> byName;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        for (const QString& name : entries[i].names) {
            if (byName.contains(name))
                throw ReferenceError(
                    QStringLiteral("%1: 名称 %2 属于两个条目").arg(path, name).toStdString());
            byName.insert(name, i);
        }
    }
    // Reached only once nothing more can be refused: a parse error or duplicate name throws
    // earlier and leaves the previous book in place.
    m_entries = std::move(entries);
    m_byName = std::move(byName);
}

// Only the word is lowered, not the keys, so a name stored with capitals would not be found.
const ReferenceEntry* ReferenceBook::find(const QString& word) const {
    const auto at = m_byName.constFind(word.toLower());
    return at == m_byName.constEnd() ? nullptr : &m_entries[*at];
}

namespace {

// How well one word of a query matches an entry: lower is better, Unmatched not at all.
constexpr int Unmatched = std::numeric_limits<int>::max();

// Expects a lower-case word, as names are compared case-sensitively. The tests run from best to
// worst and the first hit decides.
int WordRank(const ReferenceEntry& entry, const QString& word) {
    if (entry.names.contains(word))
        return 0;
    for (const QString& name : entry.names)
        if (name.startsWith(word))
            return 1;
    if (entry.chinese.contains(word, Qt::CaseInsensitive))
        return 2;
    if (entry.kind.contains(word, Qt::CaseInsensitive))
        return 3;
    if (entry.description.contains(word, Qt::CaseInsensitive))
        return 4;
    for (const QStringList& row : entry.rows)
        for (const QString& cell : row)
            if (cell.contains(word, Qt::CaseInsensitive))
                return 4;
    return Unmatched;
}

} // namespace

std::vector<const ReferenceEntry*> ReferenceBook::search(const QString& query) const {
    const QStringList words = query.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Without this, a blank query would leave every entry at rank 0 and return the whole book.
    if (words.isEmpty())
        return {};
    std::vector<std::pair<int, const ReferenceEntry*>> found;
    for (const ReferenceEntry& entry : m_entries) {
        int rank = 0;
        for (const QString& word : words) {
            const int wordRank = WordRank(entry, word);
            if (wordRank == Unmatched) {
                rank = Unmatched;
                break;
            }
            // The worst word decides: ranks 0 and 2 give 2, which sorts behind an entry with 1 and
            // 1.
            rank = std::max(rank, wordRank);
        }
        if (rank != Unmatched)
            found.emplace_back(rank, &entry);
    }
    // Entries of one rank stay in file order, where related ones stand together.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<const ReferenceEntry*> result;
    result.reserve(found.size());
    for (const auto& [rank, entry] : found)
        result.push_back(entry);
    return result;
}
