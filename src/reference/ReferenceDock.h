#pragma once

#include <QDockWidget>
#include <QString>

class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QTextBrowser;
class ReferenceBook;
struct ReferenceEntry;

// 指令参考: a search field, the entries that match it and the chosen entry as a page. The book
// must outlive the dock; loadError, when not empty, is shown instead of any entry.
class ReferenceDock : public QDockWidget {
    Q_OBJECT
public:
    ReferenceDock(const ReferenceBook& book, const QString& loadError, QWidget* parent = nullptr);

    // The entry of a word from the text ("JZ", "%include"): shown when there is one, else the
    // search for it. An empty word leaves the dock as it was, with the field ready for typing.
    void showWord(const QString& word);

private:
    void search(const QString& query);
    void showEntry(const ReferenceEntry* entry);
    // The entry a result names; nullptr for no item.
    const ReferenceEntry* entryOf(const QListWidgetItem* item) const;

    const ReferenceBook& m_book;
    QString m_loadError;
    QLineEdit* m_field;
    QListWidget* m_results;
    QTextBrowser* m_page;
};
