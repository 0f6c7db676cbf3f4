#include "editing/CompletionRowSizes.h"

#include <Qsci/qsciscintillabase.h>

#include <QAbstractItemView>
#include <QChildEvent>

CompletionRowSizes::CompletionRowSizes(QsciScintillaBase& editor)
    : QStyledItemDelegate(&editor), m_editor(editor) {
    editor.installEventFilter(this);
}

QSize CompletionRowSizes::sizeHint(const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    // The rows differ only in their words: the same word in the same font has the same size.
    if (option.font != m_font || m_sizes.size() >= MaxKept) {
        m_sizes.clear();
        m_font = option.font;
    }
    const QString word = index.data(Qt::DisplayRole).toString();
    auto kept = m_sizes.constFind(word);
    if (kept == m_sizes.constEnd())
        kept = m_sizes.insert(word, QStyledItemDelegate::sizeHint(option, index));
    return *kept;
}

bool CompletionRowSizes::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &m_editor) {
        if (event->type() == QEvent::ChildAdded)
            if (QObject* child = static_cast<QChildEvent*>(event)->child(); child->isWidgetType())
                child->installEventFilter(this);
        return false;
    }
    // A child widget is whole by the time it is polished; the list is the editor's only item
    // view.
    if (event->type() == QEvent::Polish) {
        watched->removeEventFilter(this);
        if (auto* list = qobject_cast<QAbstractItemView*>(watched))
            list->setItemDelegate(this);
    }
    return false;
}
