/*
 * Builds the search field, result list and page of the dock, and keeps the three in step. Typing
 * refills the list through search and shows an entry whose name is exactly the typed text; Return
 * or a change of the current item shows the entry of an item. Every way to an entry ends in
 * showEntry, which selects its row and replaces the page. A list item holds an index into the
 * book's entries, not a pointer. After a load error the page keeps the error text.
 */
#include "reference/ReferenceDock.h"

#include "reference/ReferenceBook.h"
#include "reference/ReferencePage.h"

#include "platform/DesignedPixels.h"

#include <QLineEdit>
#include <QListWidget>
#include <QSplitter>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

// Where an item of the result list keeps the number of the entry it names.
constexpr int EntryRole = Qt::UserRole;

} // namespace

ReferenceDock::ReferenceDock(const ReferenceBook& book, const QString& loadError, QWidget* parent)
    : QDockWidget(QStringLiteral("指令参考"), parent), m_book(book), m_loadError(loadError),
      m_field(new QLineEdit), m_results(new QListWidget), m_page(new QTextBrowser) {
    setObjectName(QStringLiteral("ReferenceDock"));
    m_field->setObjectName(QStringLiteral("ReferenceSearch"));
    m_field->setPlaceholderText(QStringLiteral("指令、寄存器、伪指令或中文词语"));
    m_field->setClearButtonEnabled(true);
    m_results->setObjectName(QStringLiteral("ReferenceResults"));
    m_page->setObjectName(QStringLiteral("ReferencePage"));
    m_page->setOpenLinks(false);

    auto* splitter = new QSplitter(Qt::Vertical);
    splitter->addWidget(m_results);
    splitter->addWidget(m_page);
    // The page is what is read; the list only needs a few lines.
    splitter->setSizes({Designed(90), Designed(600)});
    auto* contents = new QWidget;
    auto* layout = new QVBoxLayout(contents);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(m_field);
    layout->addWidget(splitter, 1);
    setWidget(contents);

    // textEdited fires for the user's typing but not for setText, so showWord has to call search
    // itself.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) {
        search(text);
        showEntry(m_book.find(text.trimmed()));
    });
    // With an empty list item(0) is null, entryOf gives nullptr and showEntry leaves the page as
    // it is.
    connect(m_field, &QLineEdit::returnPressed, this,
            [this] { showEntry(entryOf(m_results->item(0))); });
    connect(m_results, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem* item) { showEntry(entryOf(item)); });
    if (!m_loadError.isEmpty())
        m_page->setPlainText(QStringLiteral("指令参考无法加载：%1").arg(m_loadError));
}

void ReferenceDock::showWord(const QString& word) {
    if (word.isEmpty()) {
        m_field->setFocus();
        m_field->selectAll();
        return;
    }
    m_field->setText(word);
    search(word);
    if (const ReferenceEntry* entry = m_book.find(word))
        showEntry(entry);
}

void ReferenceDock::search(const QString& query) {
    // Clearing the list can change its current item, which would otherwise call showEntry while
    // the list is being refilled.
    const QSignalBlocker quiet(m_results);
    m_results->clear();
    for (const ReferenceEntry* entry : m_book.search(query)) {
        auto* item = new QListWidgetItem(
            QStringLiteral("%1　%2").arg(entry->names.front(), entry->chinese), m_results);
        // The distance from the start of the vector is the index: the third entry gets 2. It holds
        // only while the book keeps the same entries.
        item->setData(EntryRole, static_cast<int>(entry - m_book.entries().data()));
    }
    if (m_results->count() == 0 && !query.trimmed().isEmpty() && m_loadError.isEmpty())
        m_page->setPlainText(QStringLiteral("没有找到“%1”。").arg(query.trimmed()));
}

void ReferenceDock::showEntry(const ReferenceEntry* entry) {
    if (!entry || !m_loadError.isEmpty())
        return;
    for (int i = 0; i < m_results->count(); ++i)
        if (entryOf(m_results->item(i)) == entry) {
            // Without the blocker, selecting the row would emit currentItemChanged and enter
            // showEntry a second time.
            const QSignalBlocker quiet(m_results);
            m_results->setCurrentRow(i);
        }
    m_page->setHtml(ReferencePageHtml(*entry));
}

const ReferenceEntry* ReferenceDock::entryOf(const QListWidgetItem* item) const {
    return item ? &m_book.entries()[item->data(EntryRole).toUInt()] : nullptr;
}
