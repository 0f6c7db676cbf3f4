/*
 * Offers labels and keywords that begin with the word before the caret. A typed character reaches
 * charAdded(), which gets the prefix from wordBeforeCaret(), the matches from candidates() and
 * opens the list through showList(); show() goes the same way without the checks on length and
 * full match. The labels are views into m_labelText and are kept for as long as the word's start
 * stays the same, so the text and the views must be replaced together.
 */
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
    // Bytes from 0x80 on count, so a UTF-8 character is not split. Callers cast to unsigned char
    // because a plain char may be negative there.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '$' || c == '@' || c == '?' || c == '#' || c == '~' || c >= 0x80;
}

bool IsWordStart(unsigned char c) {
    return IsWordChar(c) && !(c >= '0' && c <= '9') && c != '$' && c != '#' && c != '~';
}

// Only ASCII letters change, whatever the locale; the bytes of UTF-8 characters pass through
// untouched.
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

int CompareFolded(std::string_view a, std::string_view b) {
    // Where the common part is equal the shorter word comes first: "mov" before "movzx".
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return Lower(a[i]) < Lower(b[i]) ? -1 : 1;
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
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

namespace {

// The label that a line of NASM source defines, or nothing.
std::string_view LabelOfLine(std::string_view line) {
    // "start: nop" gives "start", "size equ 4" gives "size", "%define X 1" gives "X" and "mov ax,
    // 1" gives nothing. The result points into the line passed in.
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
            return {};
        i = nameEnd;
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
    }
    // Also ends a "%define" with no name after it.
    if (i >= line.size() || !IsWordStart(static_cast<unsigned char>(line[i])))
        return {};
    std::size_t nameEnd = i;
    while (nameEnd < line.size() && IsWordChar(static_cast<unsigned char>(line[nameEnd])))
        ++nameEnd;
    const std::string_view name = line.substr(i, nameEnd - i);
    if (directive || (nameEnd < line.size() && line[nameEnd] == ':'))
        return name;
    std::size_t next = nameEnd;
    while (next < line.size() && (line[next] == ' ' || line[next] == '\t'))
        ++next;
    // Near the end of the line substr() gives fewer than three characters, which EqualFolded()
    // refuses by size. The test of the character after it keeps a word such as "equal" from
    // passing for "equ".
    if (next > nameEnd && EqualFolded(line.substr(next, 3), "equ") &&
        (next + 3 == line.size() || !IsWordChar(static_cast<unsigned char>(line[next + 3]))))
        return name;
    return {};
}

// Every label the text defines, in the order met, as often as it is defined.
void AllLabelsIn(std::string_view text, std::vector<std::string_view>& labels) {
    labels.clear();
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        if (const std::string_view name = LabelOfLine(text.substr(at, end - at)); !name.empty())
            labels.push_back(name);
        // For a last line without a break this goes past the size and ends the loop.
        at = end + 1;
    }
}

} // namespace

std::vector<std::string> LabelsIn(std::string_view text) {
    std::vector<std::string_view> all;
    AllLabelsIn(text, all);
    std::vector<std::string> labels;
    // The set holds views into the text, not into the strings in labels, which may move as that
    // vector grows. Names that differ only in case both stay.
    std::unordered_set<std::string_view> seen;
    for (const std::string_view name : all)
        if (seen.insert(name).second)
            labels.emplace_back(name);
    return labels;
}

Completion::Completion(QsciScintilla& editor, const SyntaxDefinition& rules)
    : QObject(&editor), m_editor(editor), m_rules(rules) {
    // The list is searched with case ignored, which goes with the folded order candidates() sorts
    // into.
    m_editor.SendScintilla(QsciScintilla::SCI_AUTOCSETIGNORECASE, true);
    m_editor.SendScintilla(QsciScintilla::SCI_AUTOCSETCASEINSENSITIVEBEHAVIOUR,
                           QsciScintilla::SC_CASEINSENSITIVEBEHAVIOUR_IGNORECASE);
    m_editor.SendScintilla(QsciScintilla::SCI_AUTOCSETMAXHEIGHT, 10);
    new CompletionRowSizes(editor);
    connect(&editor, &QsciScintilla::SCN_CHARADDED, this, &Completion::charAdded);
}

// An empty result comes with start at the caret; otherwise start is the position of the word's
// first byte.
std::string Completion::wordBeforeCaret(long* start) const {
    const long caret = m_editor.SendScintilla(QsciScintilla::SCI_GETCURRENTPOS);
    const long line = m_editor.SendScintilla(QsciScintilla::SCI_LINEFROMPOSITION,
                                             static_cast<unsigned long>(caret));
    const long lineStart = m_editor.SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE,
                                                  static_cast<unsigned long>(line));
    *start = caret;
    // The line is read from its start, as a ';' anywhere before the caret matters. Further in than
    // the limit, no word is given.
    if (caret - lineStart > LineLookBack)
        return {};
    std::string before(static_cast<std::size_t>(caret - lineStart), '\0');
    // Scintilla writes a NUL after the range; it falls on the terminator that the string keeps
    // past its size.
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

const std::vector<std::string_view>& Completion::labels(long wordStart) {
    // While a word grows its start stays put, so the text is not scanned again for each character
    // typed.
    if (wordStart == m_labelsFor)
        return m_labels;
    const long length = m_editor.SendScintilla(QsciScintilla::SCI_GETLENGTH);
    long from = 0;
    long to = length;
    if (length > 2 * LabelWindow) {
        from = std::max(0L, wordStart - LabelWindow);
        to = std::min(length, wordStart + LabelWindow);
    }
    // Resizing may move the buffer and leave the old views dangling; AllLabelsIn() clears them
    // before it adds new ones.
    m_labelText.resize(static_cast<std::size_t>(to - from));
    if (!m_labelText.empty())
        m_editor.SendScintilla(QsciScintilla::SCI_GETTEXTRANGE, from, to, m_labelText.data());
    AllLabelsIn(m_labelText, m_labels);
    m_labelsFor = wordStart;
    return m_labels;
}

std::vector<std::string> Completion::candidates(const std::string& prefix) {
    // Filled on the first call. The capitals are stored as well because the matches found below
    // are views and need strings that outlive the loop.
    if (m_keywords.empty()) {
        m_keywords = m_rules.keywords();
        std::sort(m_keywords.begin(), m_keywords.end());
        for (const std::string& keyword : m_keywords)
            m_upperKeywords.push_back(Upper(keyword));
    }
    // Only the start is wanted here, as the key for labels().
    long start = 0;
    wordBeforeCaret(&start);
    // Keywords take the case of what is typed: MOV for MO, mov for mo.
    const bool upper =
        std::any_of(prefix.begin(), prefix.end(), [](char c) { return c >= 'A' && c <= 'Z'; }) &&
        std::none_of(prefix.begin(), prefix.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    std::vector<std::string_view> found;
    for (const std::string_view label : labels(start))
        if (StartsWithFolded(label, prefix))
            found.push_back(label);
    // A prefix of mixed case, such as "Mo", gets the keywords as the rules spell them.
    for (const std::string& keyword : upper ? m_upperKeywords : m_keywords)
        if (StartsWithFolded(keyword, prefix))
            found.emplace_back(keyword);
    // Words alike but for case keep an order of their own, so that each word is offered once
    // (a label defined twice, a label that is also a keyword) by dropping its equal neighbours.
    std::sort(found.begin(), found.end(), [](std::string_view a, std::string_view b) {
        const int folded = CompareFolded(a, b);
        return folded != 0 ? folded < 0 : a < b;
    });
    // The comparison is exact: of "Loop", "loop", "loop" the second "loop" goes and "Loop" stays.
    found.erase(std::unique(found.begin(), found.end()), found.end());
    // Copied into strings, since a later labels() call may overwrite the text the views point
    // into.
    return {found.begin(), found.end()};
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
        // A space is Scintilla's default separator; a label cannot contain one, as IsWordChar()
        // refuses it.
        if (!list.empty())
            list += ' ';
        list += word;
    }
    // The number is the count of bytes already typed, which the chosen word then replaces.
    m_editor.SendScintilla(QsciScintilla::SCI_AUTOCSHOW, static_cast<unsigned long>(prefix.size()),
                           list.c_str());
}

void Completion::charAdded(int character) {
    // The range is checked before the cast, which would cut 0x141 down to 0x41, an 'A'.
    if (character < 0 || character > 0x7F || !IsWordChar(static_cast<unsigned char>(character)))
        return;
    long start = 0;
    const std::string prefix = wordBeforeCaret(&start);
    // "mo" opens nothing, "mov" may; the empty prefix from a comment ends here too.
    if (prefix.size() < 3)
        return;
    const bool active = m_editor.SendScintilla(QsciScintilla::SCI_AUTOCACTIVE);
    const std::vector<std::string> words = candidates(prefix);
    const bool exact = std::any_of(words.begin(), words.end(), [&prefix](const std::string& word) {
        return EqualFolded(word, prefix);
    });
    // A word typed out in full is left alone, so that Enter after it breaks the line.
    if (exact) {
        // With "mov" typed and "movzx" also matching there are two words, so an open list stays
        // open.
        if (active && words.size() == 1)
            m_editor.SendScintilla(QsciScintilla::SCI_AUTOCCANCEL);
        return;
    }
    // An open list is left to Scintilla, which moves its selection along as typing goes on.
    if (!active)
        showList(prefix, words);
}
