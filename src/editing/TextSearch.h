#pragma once

#include <QString>

class QsciScintilla;

// What the user looks for.
struct SearchQuery {
    QString text;
    bool matchCase = false;
    bool wholeWord = false;
    // ECMAScript syntax; a replacement refers to its groups as \1 to \9 (\0: the whole match).
    bool regularExpression = false;
};

enum class Direction { Forward, Backward };

struct SearchResult {
    enum Status { Found, FoundAfterWrap, NotFound, InvalidPattern };
    Status status = NotFound;
    // How many matches were replaced.
    long long replaced = 0;
    // Why the regular expression cannot be used, for InvalidPattern.
    QString error;
};

// The search works on the editor's own buffer through Scintilla's target search, so it never
// copies the text of a large document.

// Selects the next match after the selection (the previous one before it, going backward),
// going round the document's end once, and scrolls it into view. Without a match nothing
// changes.
SearchResult FindNext(QsciScintilla& editor, const SearchQuery& query, Direction direction);

// Replaces the selection when it is a match, then selects the next match.
SearchResult ReplaceNext(QsciScintilla& editor, const SearchQuery& query,
                         const QString& replacement);

// Replaces every match in the document, as one step for undo.
SearchResult ReplaceAll(QsciScintilla& editor, const SearchQuery& query,
                        const QString& replacement);

// Why the query's regular expression would be refused, or empty when it is usable (always
// empty for a plain-text query).
QString PatternError(const SearchQuery& query);
