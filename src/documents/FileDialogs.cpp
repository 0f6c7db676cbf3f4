/*
 * Sets up Qt's file dialog before it is shown, with its column widths, name filters and default
 * suffix, and hides what its completer leaves open.
 */
#include "documents/FileDialogs.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QTreeView>

void FitColumnsToContent(QFileDialog* dialog) {
    // Qt's own dialog (not the desktop's) gives its columns fixed widths that cut sizes and
    // dates short, in Chinese and in English alike.
    auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    // A dialog without Qt's own tree view has no columns to fit.
    if (!view)
        return;
    QHeaderView* header = view->header();
    // Otherwise the last column would also take up spare width, which is meant for the name in
    // column 0.
    header->setStretchLastSection(false);
    for (int column = 1; column < header->count(); ++column)
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
}

void OfferAssemblySources(QFileDialog* dialog) {
    const QString sources = QString::fromUtf8(AssemblySourceFilter);
    const QString layouts = QString::fromUtf8(DiskLayoutFilter);
    dialog->setNameFilters({sources, layouts, QStringLiteral("所有文件 (*)")});
    dialog->selectNameFilter(sources);
    dialog->setDefaultSuffix(QStringLiteral("asm"));
    // The suffix for the first filter is set above because this signal tells only of later
    // choices. With the layouts chosen, "boot" becomes "boot.disk"; with all files, it stays
    // "boot".
    QObject::connect(dialog, &QFileDialog::filterSelected, dialog,
                     [dialog, sources, layouts](const QString& filter) {
                         dialog->setDefaultSuffix(filter == sources   ? QStringLiteral("asm")
                                                  : filter == layouts ? QStringLiteral("disk")
                                                                      : QString());
                     });
}

void CloseCompletionList(QFileDialog* dialog) {
    for (auto* field : dialog->findChildren<QLineEdit*>())
        if (QCompleter* completer = field->completer(); completer && completer->popup())
            completer->popup()->hide();
}
