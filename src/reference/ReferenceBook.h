#pragma once

#include "reference/ReferenceEntry.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <vector>

// The instruction reference: its entries, looked up by any of their names and searched by
// names and Chinese words.
class ReferenceBook {
public:
    // Replaces the entries with those of the file, or throws ReferenceError and keeps the ones
    // it had. A name given to two entries is an error too.
    void LoadFromFile(const QString& path);
    void LoadFromBytes(const QByteArray& bytes, const QString& path);

    const std::vector<ReferenceEntry>& entries() const { return m_entries; }

    // The entry of a word as written in a source (any case, "JZ", "%Include"), or nullptr.
    const ReferenceEntry* find(const QString& word) const;

    // The entries that match every word of the query, best first: a name equal to a word, then
    // names that begin with one, then Chinese names that hold the words, then descriptions.
    // The words are split at spaces; each one matches any case.
    std::vector<const ReferenceEntry*> search(const QString& query) const;

private:
    std::vector<ReferenceEntry> m_entries;
    QHash<QString, std::size_t> m_byName;
};
