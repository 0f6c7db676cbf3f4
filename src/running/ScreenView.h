#pragma once

#include "running/GuestKeyboard.h"
#include "running/TextScreen.h"

#include <QImage>
#include <QKeySequence>
#include <QList>
#include <QWidget>

#include <optional>
#include <utility>

class QMenu;
class QTimer;
class VgaFont;

// The program's screen: a text screen drawn cell by cell in its 16 colours with the VGA BIOS's
// own character shapes (those of the system's monospaced font for code page 437's characters
// where QEMU's VGA BIOS is not installed) and the cursor, or a graphics screen as a picture scaled
// by whole pixels. While it has the focus, keys go down and up in the program (guestKeys) as they
// do here, instead of reaching the window's shortcuts, except the keys given to keepShortcuts,
// and a frame shows that it holds the keyboard; when it loses the keyboard, every key still down
// goes up. Rows are selected with the mouse; the context menu copies them, or the whole screen.
class ScreenView : public QWidget {
    Q_OBJECT
public:
    explicit ScreenView(QWidget* parent = nullptr);

    void showText(const TextScreen& screen);
    void showPicture(const QImage& picture);
    // The screen's text, one line per row with trailing blanks trimmed; empty for a picture.
    QString screenText() const;
    // The selected rows' text; empty when nothing is selected.
    QString selectedText() const;
    // Keys that keep working as the window's shortcuts while this holds the keyboard.
    void keepShortcuts(const QList<QKeySequence>& keys) { m_kept = keys; }
    // The context menu's items beyond 复制; the window adds 复制屏幕文字 here.
    QMenu* contextMenu() const { return m_menu; }

    // Empty, as before any program ran.
    void clear();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // Keys went down or up in the screen.
    void guestKeys(const QList<GuestKeyEvent>& events);
    // The screen took or lost the keyboard.
    void keyboardHeld(bool held);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    QSize cellSize() const;
    // Below its natural size the text is drawn smaller, by this factor (at most 1).
    qreal textScale() const;
    // Where the text starts, in the scaled coordinates it is drawn in.
    QPoint origin() const;
    int rowAt(const QPoint& position) const;
    void paintText(QPainter& painter);
    // The text screen in the VGA's pixels, one 9×16 cell a character.
    QImage vgaScreen(const VgaFont& vga) const;
    void paintWithFont(QPainter& painter);
    // A cell's character and background colours, swapped in a selected row.
    std::pair<QColor, QColor> colours(int row, int column) const;
    void paintPicture(QPainter& painter);
    // Keys to the program; a release that waits is let go after a moment.
    void send(const QList<GuestKeyEvent>& events);

    std::optional<TextScreen> m_text;
    QImage m_picture;
    QList<QKeySequence> m_kept;
    GuestKeyboard m_keyboard;
    QMenu* m_menu;
    QAction* m_copySelection;
    QTimer* m_settle;
    // The selected rows, from the one pressed to the one dragged to; none below 0.
    int m_pressRow = -1;
    int m_anchorRow = -1;
    int m_endRow = -1;
};
