#include "editing/Completion.h"

#include "editing/CompletionRowSizes.h"

#include "platform/editor/syntax/SyntaxDefinition.h"

#include <Qsci/qsciscintilla.h>

#include <algorithm>
#include <string_view>
#include <unordered_set>

namespace {

// The characters of NASM identifiers.
bool IsWordChar(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '$' || c == '@' || c == '?' || c == '#' || c == '~' || c >= 0x80;
}

bool IsWordStart(unsigned char c) {
    return IsWordChar(c) && !(c >= '0' && c <= '9') && c != '$' && c != '#' && c != '~';
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool StartsWithFolded(std::string_view word, std::string_view prefix) {
    if (word.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (Lower(word[i]) != Lower(prefix[i]))
            return false;
    return true;
}

bool EqualFolded(std::string_view a, std::string_view b) {
    return a.size() == b.size() && StartsWithFolded(a, b);
}

std::string Upper(std::string word) {
    for (char& c : word)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return word;
}

// Bytes before the caret that are looked at for the word and a comment before it.
constexpr long LineLookBack = 4096;
constexpr std::size_t MaxWord = 64;

} // namespace

std::vector<std::string> LabelsIn(std::string_view text) {
    std::vector<std::string> labels;
    std::unordered_set<std::string_view> seen;
    const auto add = [&](std::string_view name) {
        if (!name.empty() && seen.insert(name).second)
            labels.emplace_back(name);
    };
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        std::size_t i = 0;
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        const bool directive = i < line.size() && line[i] == '%';
        if (directive) {
            std::size_t nameEnd = i + 1;
            while (nameEnd < line.size() && IsWordChar(static_cast<unsigned char>(line[nameEnd])))
                ++nameEnd;
            const std::string_view keyword = line.substr(i + 1, nameEnd - i - 1);
            if (!EqualFolded(keyword, "define") && !EqualFolded(keyword, "xdefine") &&
                !EqualFolded(keyword, "macro") && !EqualFolded(keyword, "assign"))
                continue;
            i = nameEnd;
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
                ++i;
        }
        if (i >= line.size() || !IsWordStart(static_cast<unsigned char>(line[i])))
            continue;
        std::size_t nameEnd = i;
        while (nameEnd < line.size() && IsWordChar(static_cast<unsigned char>(line[nameEnd])))
            ++nameEnd;
        const std::string_view name = line.substr(i, nameEnd - i);
        if (directive) {
            add(name);
            continue;
        }
        if (nameEnd < line.size() && line[nameEnd] == ':') {
            add(name);
            continue;
        }
        std::size_t next = nameEnd;
        while (next < line.size() && (line[next] == ' ' || line[next] == '\t'))
            ++next;
        if (next > nameEnd && EqualFolded(line.substr(next, 3), "equ") &&
            (next + 3 == line.size() || !IsWordChar(static_cast<unsigned char>(line[next + 3]))))
            add(name);
    }
    return labels;
}

Completion::Completion(QsciScintilla& editor, const SyntaxDefinition& rules)
    : QObject(&editor), m_editor(editor), m_rules(rules) {
    m_editor.SendScintilla(QsciScintilla::SCI_AUTOCSETIGNORECASE, true);
    m_editor.SendScintilla(QsciScintilla::SCI_AUTOCSETCASEINSENSITIVEBEHAVIOUR,
                           QsciScintilla::SC_CASEINSENSITIVEBEHAVIOUR_IGNORECASE);
    m_editor.SendScintilla(QsciScintilla::SCI_AUTOCSETMAXHEIGHT, 10);
    new CompletionRowSizes(editor);
    connect(&editor, &QsciScintilla::SCN_CHARADDED, this, &Completion::charAdded);
}

std::string Completion::wordBeforeCaret(long* start) const {
    const long caret = m_editor.SendScintilla(QsciScintilla::SCI_GETCURRENTPOS);
    const long line = m_editor.SendScintilla(QsciScintilla::SCI_LINEFROMPOSITION,
                                             static_cast<unsigned long>(caret));
    const long lineStart = m_editor.SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE,
                                                  static_cast<unsigned long>(line));
    *start = caret;
    if (caret - lineStart > LineLookBack)
        return {};
    std::string before(static_cast<std::size_t>(caret - lineStart), '\0');
    if (!before.empty())
        m_editor.SendScintilla(QsciScintilla::SCI_GETTEXTRANGE, lineStart, caret, before.data());
    // Nothing is completed inside a comment.
    if (before.find(';') != std::string::npos)
        return {};
    std::size_t from = before.size();
    while (from > 0 && IsWordChar(static_cast<unsigned char>(before[from - 1])))
        --from;
    if (before.size() - from > MaxWord ||
        (from < before.size() && !IsWordStart(static_cast<unsigned char>(before[from]))))
        return {};
    *start = lineStart + static_cast<long>(from);
    return before.substr(from);
}

const std::vector<std::string>& Completion::labels(long wordStart) {
    if (wordStart == m_labelsFor)
        return m_labels;
    const long length = m_editor.SendScintilla(QsciScintilla::SCI_GETLENGTH);
    long from = 0;
    long to = length;
    if (length > 2 * LabelWindow) {
        from = std::max(0L, wordStart - LabelWindow);
        to = std::min(length, wordStart + LabelWindow);
    }
    std::string text(static_cast<std::size_t>(to - from), '\0');
    if (!text.empty())
        m_editor.SendScintilla(QsciScintilla::SCI_GETTEXTRANGE, from, to, text.data());
    m_labels = LabelsIn(text);
    m_labelsFor = wordStart;
    return m_labels;
}

std::vector<std::string> Completion::candidates(const std::string& prefix) {
    if (m_keywords.empty()) {
        m_keywords = m_rules.keywords();
        std::sort(m_keywords.begin(), m_keywords.end());
    }
    long start = 0;
    wordBeforeCaret(&start);
    // Keywords take the case of what is typed: MOV for MO, mov for mo.
    const bool upper =
        std::any_of(prefix.begin(), prefix.end(), [](char c) { return c >= 'A' && c <= 'Z'; }) &&
        std::none_of(prefix.begin(), prefix.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    std::vector<std::string> words;
    std::unordered_set<std::string> seen;
    for (const std::string& label : labels(start))
        if (StartsWithFolded(label, prefix) && seen.insert(label).second)
            words.push_back(label);
    for (const std::string& keyword : m_keywords)
        if (StartsWithFolded(keyword, prefix)) {
            std::string shown = upper ? Upper(keyword) : keyword;
            if (seen.insert(shown).second)
                words.push_back(std::move(shown));
        }
    std::sort(words.begin(), words.end(), [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                            [](char x, char y) { return Lower(x) < Lower(y); });
    });
    return words;
}

void Completion::show() {
    long start = 0;
    const std::string prefix = wordBeforeCaret(&start);
    showList(prefix, candidates(prefix));
}

void Completion::showList(const std::string& prefix, const std::vector<std::string>& words) {
    if (words.empty())
        return;
    std::string list;
    for (const std::string& word : words) {
        if (!list.empty())
            list += ' ';
        list += word;
    }
    m_editor.SendScintilla(QsciScintilla::SCI_AUTOCSHOW, static_cast<unsigned long>(prefix.size()),
                           list.c_str());
}

void Completion::charAdded(int character) {
    if (character < 0 || character > 0x7F || !IsWordChar(static_cast<unsigned char>(character)))
        return;
    long start = 0;
    const std::string prefix = wordBeforeCaret(&start);
    if (prefix.size() < 3)
        return;
    const bool active = m_editor.SendScintilla(QsciScintilla::SCI_AUTOCACTIVE);
    const std::vector<std::string> words = candidates(prefix);
    const bool exact = std::any_of(words.begin(), words.end(), [&prefix](const std::string& word) {
        return EqualFolded(word, prefix);
    });
    // A word typed out in full is left alone, so that Enter after it breaks the line.
    if (exact) {
        if (active && words.size() == 1)
            m_editor.SendScintilla(QsciScintilla::SCI_AUTOCCANCEL);
        return;
    }
    if (!active)
        showList(prefix, words);
}
