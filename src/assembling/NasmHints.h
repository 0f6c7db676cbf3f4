#pragma once

#include "assembling/NasmMessage.h"

#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <stdexcept>

// A hint table that cannot be used: the text names the file, the line and what is wrong.
class NasmHintsError : public std::runtime_error {
public:
    explicit NasmHintsError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// Plain-Chinese explanations of NASM's errors and warnings, read from a table a teacher can edit
// (data/nasm-hints.txt, whose head describes the format). Each entry pairs a pattern of NASM's
// message text, with {placeholders} for what NASM fills in (names, numbers), optionally a regular
// expression the failing source line must match, and the explanation, whose placeholders take
// the message's parts, the expression's named groups and the source line's parts. The first
// entry that matches and whose placeholders all have a value gives the hint; a message that no
// entry matches gets none.
class NasmHints {
public:
    // What a hint line in the output starts with.
    static const QString LinePrefix;

    // An empty table: no message gets a hint.
    NasmHints() = default;
    // Throws NasmHintsError for a fault in the table, FileOpenError when it cannot be read.
    static NasmHints Load(const QString& fileName);
    // The table in text; fileName only names it in errors.
    static NasmHints Parse(QStringView text, const QString& fileName);

    qsizetype size() const { return m_entries.size(); }

    // The explanation of an error or warning (without LinePrefix), given the line of the source
    // it names as NASM read it (empty when unknown); none for a note or a message without entry.
    std::optional<QString> hintFor(const NasmMessage& message, QStringView sourceLine) const;

private:
    struct Piece {
        QString text; // a placeholder's name, or literal text
        bool placeholder = false;
    };
    struct Entry {
        QRegularExpression message;
        QStringList messageNames; // capture group i + 1 of message is messageNames[i]
        std::optional<QRegularExpression> source;
        QStringList sourceNames; // its named groups
        QList<Piece> hint;
    };

    void index(qsizetype entry, QStringView literalStart);
    // The entries that may match a message text, in the table's order.
    QList<qsizetype> candidates(QStringView text) const;

    QList<Entry> m_entries;
    // Most patterns start with literal text: only the entries whose start the message shares
    // are tried, so that a long output of messages costs a few matches per line.
    QHash<QString, QList<qsizetype>> m_byStart;
    QList<qsizetype> m_anyStart;
};
