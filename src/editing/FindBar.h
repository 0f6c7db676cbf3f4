#pragma once

#include "editing/TextSearch.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QsciScintilla;

// The find and replace bar under the editor. It searches whichever editor the window hands it;
// its buttons and keys only ask the window, so that they act like the window's commands.
class FindBar : public QWidget {
    Q_OBJECT
public:
    explicit FindBar(QWidget* parent = nullptr);

    // Shows the bar, with the replace row or without, and puts the focus into the find field
    // with its text selected; a seed that is not empty becomes that text.
    void open(bool withReplace, const QString& seed);

    SearchQuery query() const;
    bool hasQuery() const;

    // The searches. Finding nothing marks the find field; each gives the note for the status
    // bar, empty when there is nothing to say.
    QString find(QsciScintilla& editor, Direction direction);
    QString replace(QsciScintilla& editor);
    QString replaceAll(QsciScintilla& editor);

    // Whether the find field is marked as having found nothing.
    bool showsNotFound() const { return m_notFound; }

signals:
    void findNextRequested();
    void findPreviousRequested();
    void replaceRequested();
    void replaceAllRequested();
    // Escape or the close button; the bar is hidden already.
    void closed();
    // The text or an option changed, so a search may now be possible or not.
    void queryChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString note(const SearchResult& result, Direction direction);
    void markNotFound(bool notFound);

    QLineEdit* m_findText;
    QLineEdit* m_replaceText;
    QCheckBox* m_matchCase;
    QCheckBox* m_wholeWord;
    QCheckBox* m_regularExpression;
    QLabel* m_replaceLabel;
    QPushButton* m_replaceButton;
    QPushButton* m_replaceAllButton;
    bool m_notFound = false;
};
