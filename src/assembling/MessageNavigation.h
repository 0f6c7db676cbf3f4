#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

class OpenDocuments;
class QPlainTextEdit;
class QTextBlock;
class SourceEditor;

// Leads from NASM's messages in the output memo to the lines they name. A double click on a
// message line, or Enter on it, makes the named file's tab active (opening the file when it is
// not open yet), puts the cursor at the start of that line and focuses the editor. The memo
// colours errors and warnings, and each open document marks the lines named in its margin;
// a marker moves with its line as the user edits, and a later jump follows it.
class MessageNavigation : public QObject {
    Q_OBJECT
public:
    // The editors' marker numbers; high, so that markers allocated by number from 0 keep clear.
    static constexpr int WarningMarker = 23;
    static constexpr int ErrorMarker = 24; // drawn over a warning on the same line

    // Reads the messages in memo and leads to the documents; both outlive it.
    MessageNavigation(QPlainTextEdit* memo, OpenDocuments* documents, QObject* parent);

    // NASM is about to run in sourceFolder, and its output replaces the memo's: the markers of
    // every open document go, since they stood for messages no longer shown.
    void beginRun(const QString& sourceFolder);
    // Marks, in every open document, the lines that the memo's messages name.
    void markOpenDocuments();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // One marker for each file, line and kind that the output names, however often.
    struct MarkKey {
        QString path; // canonical
        int line;     // as NASM printed it
        int marker;
        friend bool operator==(const MarkKey&, const MarkKey&) = default;
        friend size_t qHash(const MarkKey& key, size_t seed = 0) {
            return qHashMulti(seed, key.path, key.line, key.marker);
        }
    };
    struct Mark {
        QPointer<SourceEditor> editor;
        int handle = -1;
    };

    // Goes to the line that the block's message names. False when it names none, or a file
    // that does not exist.
    bool goToMessage(const QTextBlock& block);
    void showLine(SourceEditor* editor, int line);
    // Marks the lines named in the memo in the given editor, or in every open one for nullptr.
    void markDocuments(SourceEditor* only);
    SourceEditor* openEditorOf(const QString& canonicalPath);
    bool isOpen(SourceEditor* editor) const;

    QPlainTextEdit* m_memo;
    OpenDocuments* m_documents;
    QString m_sourceFolder;       // where the last run's NASM ran; its names are relative to it
    QHash<MarkKey, Mark> m_marks; // the last run's markers, which follow the user's edits
};
