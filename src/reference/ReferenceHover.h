#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QsciScintilla;

// Resting the mouse on a word of the code (not a comment or a string) shows the tooltip that
// tipFor gives for it; an empty one (no entry, tips turned off) shows nothing. Moving the
// mouse or typing hides it.
class ReferenceHover : public QObject {
    Q_OBJECT
public:
    using TipFor = std::function<QString(const QString& word)>;

    // How long the mouse rests before the tip shows.
    static constexpr int RestMilliseconds = 600;

    ReferenceHover(QsciScintilla& editor, TipFor tipFor);

private:
    void rested(int position, int x, int y);

    QsciScintilla& m_editor;
    TipFor m_tipFor;
};
