/*
 * Asks the editor to report a resting mouse, turns the position into a word and shows the tip that
 * m_tipFor returns for it; the end of the rest hides the tip.
 */
#include "reference/ReferenceHover.h"

#include "reference/EditorWord.h"

#include <Qsci/qsciscintilla.h>

#include <QToolTip>

ReferenceHover::ReferenceHover(QsciScintilla& editor, TipFor tipFor)
    : QObject(&editor), m_editor(editor), m_tipFor(std::move(tipFor)) {
    m_editor.SendScintilla(QsciScintillaBase::SCI_SETMOUSEDWELLTIME, RestMilliseconds);
    connect(&m_editor, &QsciScintillaBase::SCN_DWELLSTART, this, &ReferenceHover::rested);
    connect(&m_editor, &QsciScintillaBase::SCN_DWELLEND, this, [] { QToolTip::hideText(); });
}

void ReferenceHover::rested(int position, int x, int y) {
    const QString word = EditorWordAt(m_editor, position, true);
    if (word.isEmpty())
        return;
    const QString tip = m_tipFor(word);
    if (tip.isEmpty())
        return;
    // The notification's x and y are relative to the viewport, while showText wants screen
    // coordinates.
    QWidget* viewport = m_editor.viewport();
    QToolTip::showText(viewport->mapToGlobal(QPoint(x, y)), tip, viewport);
}
