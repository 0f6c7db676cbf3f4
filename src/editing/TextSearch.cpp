#include "editing/TextSearch.h"

#include "editing/QuietChanges.h"

#include <Qsci/qsciscintilla.h>

#include <optional>
#include <regex>

namespace {

using Sci = QsciScintillaBase;

long Send(const QsciScintilla& editor, unsigned int message, long wParam = 0, long lParam = 0) {
    return editor.SendScintilla(message, static_cast<unsigned long>(wParam), lParam);
}

struct Match {
    long start;
    long end;
};

// Scintilla's target search with the query's flags. Its regular expressions are std::wregex in
// ECMAScript syntax, matched line by line.
class TargetSearch {
public:
    TargetSearch(QsciScintilla& editor, const SearchQuery& query)
        : m_editor(editor), m_regex(query.regularExpression) {
        long flags = query.matchCase ? Sci::SCFIND_MATCHCASE : 0;
        if (m_regex) {
            flags |= Sci::SCFIND_REGEXP | Sci::SCFIND_CXX11REGEX;
            // Scintilla applies its whole-word flag to plain text only. The group is not
            // capturing, so \1 still means the user's first group.
            m_pattern =
                (query.wholeWord ? QStringLiteral("\\b(?:%1)\\b").arg(query.text) : query.text)
                    .toUtf8();
        } else {
            if (query.wholeWord)
                flags |= Sci::SCFIND_WHOLEWORD;
            m_pattern = query.text.toUtf8();
        }
        Send(m_editor, Sci::SCI_SETSEARCHFLAGS, flags);
    }

    // The first match in [from, to), or the last one in [to, from) when from > to.
    std::optional<Match> find(long from, long to) const {
        Send(m_editor, Sci::SCI_SETTARGETRANGE, from, to);
        const long at =
            m_editor.SendScintilla(Sci::SCI_SEARCHINTARGET,
                                   static_cast<uintptr_t>(m_pattern.size()), m_pattern.constData());
        if (at < 0)
            return std::nullopt;
        return Match{at, Send(m_editor, Sci::SCI_GETTARGETEND)};
    }

    // Replaces the match found last (the target); gives the end of the replacement.
    long replace(const QByteArray& with) const {
        const long length =
            m_editor.SendScintilla(m_regex ? Sci::SCI_REPLACETARGETRE : Sci::SCI_REPLACETARGET,
                                   static_cast<uintptr_t>(with.size()), with.constData());
        return Send(m_editor, Sci::SCI_GETTARGETSTART) + length;
    }

    // An empty match must not be found again at the same place: the next search starts one
    // character further on (or back).
    long after(long position) const { return Send(m_editor, Sci::SCI_POSITIONAFTER, position); }
    long before(long position) const { return Send(m_editor, Sci::SCI_POSITIONBEFORE, position); }

private:
    QsciScintilla& m_editor;
    bool m_regex;
    QByteArray m_pattern;
};

QString RegexErrorText(std::regex_constants::error_type code) {
    using namespace std::regex_constants;
    switch (code) {
    case error_paren:
        // The library reports a misplaced "*" or "+" this way too.
        return QStringLiteral("括号不成对，或有放错位置的符号");
    case error_brack:
        return QStringLiteral("方括号不成对");
    case error_brace:
        return QStringLiteral("花括号不成对");
    case error_badbrace:
        return QStringLiteral("花括号中的重复次数无效");
    case error_range:
        return QStringLiteral("字符范围无效");
    case error_badrepeat:
        return QStringLiteral("重复符号前没有可以重复的内容");
    case error_escape:
        return QStringLiteral("转义序列无效");
    case error_backref:
        return QStringLiteral("反向引用的组不存在");
    case error_ctype:
        return QStringLiteral("字符类名无效");
    case error_collate:
        return QStringLiteral("排序元素名无效");
    case error_complexity:
    case error_stack:
    case error_space:
        return QStringLiteral("表达式太复杂");
    default:
        return QStringLiteral("语法错误");
    }
}

void Select(QsciScintilla& editor, const Match& match) {
    Send(editor, Sci::SCI_SETSEL, match.start, match.end);
    Send(editor, Sci::SCI_SCROLLRANGE, match.start, match.end);
}

// Whether the selection is exactly a match of the query.
bool SelectionIsMatch(QsciScintilla& editor, const TargetSearch& search) {
    const long start = Send(editor, Sci::SCI_GETSELECTIONSTART);
    const long end = Send(editor, Sci::SCI_GETSELECTIONEND);
    const std::optional<Match> match = search.find(start, end);
    return match && match->start == start && match->end == end;
}

} // namespace

QString PatternError(const SearchQuery& query) {
    if (!query.regularExpression)
        return {};
    // The same engine and syntax as Scintilla's, so that the reason can be given: Scintilla
    // itself only reports that it failed.
    auto flags = std::regex_constants::ECMAScript;
    if (!query.matchCase)
        flags |= std::regex_constants::icase;
    try {
        const std::wregex compiled(query.text.toStdWString(), flags);
    } catch (const std::regex_error& error) {
        return RegexErrorText(error.code());
    }
    return {};
}

SearchResult FindNext(QsciScintilla& editor, const SearchQuery& query, Direction direction) {
    SearchResult result;
    if (query.text.isEmpty())
        return result;
    result.error = PatternError(query);
    if (!result.error.isEmpty()) {
        result.status = SearchResult::InvalidPattern;
        return result;
    }
    const TargetSearch search(editor, query);
    const long length = Send(editor, Sci::SCI_GETLENGTH);
    const long start = Send(editor, Sci::SCI_GETSELECTIONSTART);
    const long end = Send(editor, Sci::SCI_GETSELECTIONEND);
    // Round the end, the search goes on up to where it began, to the end of that line (no
    // match reaches over a line break): without a match the document is read once, not twice.
    const long line =
        Send(editor, Sci::SCI_LINEFROMPOSITION, direction == Direction::Forward ? end : start);
    std::optional<Match> match;
    if (direction == Direction::Forward) {
        match = search.find(end, length);
        if (match && match->start == match->end && match->start == start && start == end)
            match = end < length ? search.find(search.after(end), length) : std::nullopt;
        if (!match && (match = search.find(0, Send(editor, Sci::SCI_GETLINEENDPOSITION, line))))
            result.status = SearchResult::FoundAfterWrap;
    } else {
        match = search.find(start, 0);
        if (match && match->start == match->end && match->start == start && start == end)
            match = start > 0 ? search.find(search.before(start), 0) : std::nullopt;
        if (!match && (match = search.find(length, Send(editor, Sci::SCI_POSITIONFROMLINE, line))))
            result.status = SearchResult::FoundAfterWrap;
    }
    if (!match)
        return result;
    if (result.status != SearchResult::FoundAfterWrap)
        result.status = SearchResult::Found;
    Select(editor, *match);
    return result;
}

SearchResult ReplaceNext(QsciScintilla& editor, const SearchQuery& query,
                         const QString& replacement) {
    if (query.text.isEmpty())
        return {};
    if (QString error = PatternError(query); !error.isEmpty())
        return {SearchResult::InvalidPattern, 0, error};
    long long replaced = 0;
    {
        const TargetSearch search(editor, query);
        if (!editor.isReadOnly() && SelectionIsMatch(editor, search)) {
            const long end = search.replace(replacement.toUtf8());
            Send(editor, Sci::SCI_SETSEL, end, end);
            replaced = 1;
        }
    }
    SearchResult result = FindNext(editor, query, Direction::Forward);
    result.replaced = replaced;
    return result;
}

SearchResult ReplaceAll(QsciScintilla& editor, const SearchQuery& query,
                        const QString& replacement) {
    SearchResult result;
    if (query.text.isEmpty() || editor.isReadOnly())
        return result;
    result.error = PatternError(query);
    if (!result.error.isEmpty()) {
        result.status = SearchResult::InvalidPattern;
        return result;
    }
    const TargetSearch search(editor, query);
    const QByteArray with = replacement.toUtf8();
    const QuietChanges quiet(editor);
    editor.beginUndoAction();
    long from = 0;
    while (const std::optional<Match> match = search.find(from, Send(editor, Sci::SCI_GETLENGTH))) {
        from = search.replace(with);
        ++result.replaced;
        if (match->start == match->end) {
            if (from >= Send(editor, Sci::SCI_GETLENGTH))
                break;
            from = search.after(from);
        }
    }
    editor.endUndoAction();
    if (result.replaced > 0)
        result.status = SearchResult::Found;
    return result;
}
