#pragma once

#include <QObject>

#include <string>
#include <string_view>
#include <vector>

class QsciScintilla;
class SyntaxDefinition;

// Completion of the word before the caret from NASM's instructions, registers and directives
// (the keywords of the syntax definition) and the labels of the document: on request, and by
// itself once three letters of a word are typed. The labels come from the text near the caret
// (all of it in a file of ordinary size), so that a keystroke costs the same in any file.
class Completion : public QObject {
    Q_OBJECT
public:
    // Bytes of text on either side of the caret that are searched for labels; a document up to
    // twice this size is searched whole.
    static constexpr long LabelWindow = 128 * 1024;

    Completion(QsciScintilla& editor, const SyntaxDefinition& rules);

    // The list for the word before the caret, however short (every word when there is none).
    void show();

    // The words offered for a prefix, in the order shown (test hook and show()'s list).
    std::vector<std::string> candidates(const std::string& prefix);

private:
    void charAdded(int character);
    // The word before the caret and where it starts; empty in a comment or a very long line.
    std::string wordBeforeCaret(long* start) const;
    // Every label defined near the word, as often as it is defined, in the order met.
    const std::vector<std::string_view>& labels(long wordStart);
    void showList(const std::string& prefix, const std::vector<std::string>& words);

    QsciScintilla& m_editor;
    const SyntaxDefinition& m_rules;
    std::vector<std::string> m_keywords;      // lower case, sorted; filled on first use
    std::vector<std::string> m_upperKeywords; // the same in capitals
    std::string m_labelText; // the text the labels were gathered from, which they point into
    std::vector<std::string_view> m_labels;
    long m_labelsFor = -1; // the word start the labels were gathered for
};

// The labels a stretch of NASM source defines ("name:", "name equ", "%define name",
// "%macro name", "%assign name"), each once, in the order met.
std::vector<std::string> LabelsIn(std::string_view text);
