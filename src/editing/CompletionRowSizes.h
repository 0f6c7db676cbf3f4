#pragma once

#include <QFont>
#include <QHash>
#include <QStyledItemDelegate>

class QsciScintillaBase;

// The sizes of the completion list's rows, kept per word from one list to the next. Scintilla
// makes a new list widget for every list it shows and asks each of its rows for its size twice
// (for the list's width and for its layout), and each answer lays the word out with the text
// engine: hundreds of labels took milliseconds on every word typed. Scintilla offers no way to
// give the list a delegate, so this one is set on the list as it is polished, which comes
// before its rows are first measured.
class CompletionRowSizes : public QStyledItemDelegate {
public:
    explicit CompletionRowSizes(QsciScintillaBase& editor);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Sizes kept before the words are all measured anew; a row costs a few microseconds to
    // measure, so the bound keeps memory small rather than work.
    static constexpr qsizetype MaxKept = 8192;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QsciScintillaBase& m_editor;
    mutable QHash<QString, QSize> m_sizes;
    mutable QFont m_font; // the font the kept sizes were measured in
};
