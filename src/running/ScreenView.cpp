/*
 * Draws a program's screen, as text cells or as a picture, and turns the host's key events into
 * guest keys. Of m_text and m_picture at most one is filled, and size, painting and selection go
 * by which. Text is laid out at its natural size and shrunk by the painter; painting and rowAt()
 * share textScale() and origin(), so a mouse position finds the row drawn there. Keys pass through
 * m_keyboard to send(), which runs the m_settle timer while a release is waiting.
 */
#include "running/ScreenView.h"

#include "running/CodePage437.h"
#include "running/GuestKeys.h"
#include "running/VgaFont.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace {

QColor Colour(int index) {
    return QColor::fromRgb(TextColour(index));
}

// How long a release waits for the press that would make it an auto-repeat (GuestKeyboard). X
// sends the two together, so this bounds how late a loaded machine reads the second; it is also
// how late a key goes up in the program, well under a frame of a game at the keyboard's rate.
constexpr int RepeatPressWait = 30;

} // namespace

ScreenView::ScreenView(QWidget* parent)
    : QWidget(parent), m_menu(new QMenu(this)), m_settle(new QTimer(this)) {
    setObjectName(QStringLiteral("ScreenView"));
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent() fills the whole widget, so Qt need not erase it first; every repaint must keep
    // doing so.
    setAttribute(Qt::WA_OpaquePaintEvent);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Sets the height of the text cells only where the VGA font is not installed; see cellSize().
    font.setPixelSize(16);
    font.setStyleHint(QFont::TypeWriter);
    setFont(font);
    m_copySelection = m_menu->addAction(QStringLiteral("复制(&C)"), this, [this] {
        QApplication::clipboard()->setText(selectedText());
    });
    m_copySelection->setObjectName(QStringLiteral("ScreenCopySelection"));
    m_settle->setSingleShot(true);
    m_settle->setInterval(RepeatPressWait);
    connect(m_settle, &QTimer::timeout, this, [this] { send(m_keyboard.settle()); });
}

void ScreenView::showText(const TextScreen& screen) {
    // Also true after a picture or clear(), when m_text is empty. A selection lasts through
    // updates of the same size and is dropped otherwise, as its rows may be gone.
    const bool resized =
        !m_text || m_text->columns() != screen.columns() || m_text->rows() != screen.rows();
    m_text = screen;
    m_picture = QImage();
    if (resized) {
        m_anchorRow = m_endRow = -1;
        updateGeometry();
    }
    update();
}

void ScreenView::showPicture(const QImage& picture) {
    const bool resized = m_text || m_picture.size() != picture.size();
    m_text.reset();
    m_picture = picture;
    m_anchorRow = m_endRow = -1;
    if (resized)
        updateGeometry();
    update();
}

void ScreenView::clear() {
    m_text.reset();
    m_picture = QImage();
    m_pressRow = m_anchorRow = m_endRow = -1;
    updateGeometry();
    update();
}

QString ScreenView::screenText() const {
    return m_text ? m_text->text() : QString();
}

QString ScreenView::selectedText() const {
    if (!m_text || m_anchorRow < 0)
        return {};
    // A drag may go upwards: pressed on row 7 and dragged to row 3, it gives rows 3 to 7.
    return m_text->text(std::min(m_anchorRow, m_endRow), std::max(m_anchorRow, m_endRow));
}

QSize ScreenView::cellSize() const {
    if (VgaFont::Installed())
        return {VgaFont::CellWidth, VgaFont::Height};
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(QLatin1Char('M')), metrics.height()};
}

QSize ScreenView::sizeHint() const {
    if (!m_picture.isNull())
        return m_picture.size();
    const QSize cell = cellSize();
    const int columns = m_text ? m_text->columns() : 80;
    const int rows = m_text ? m_text->rows() : 25;
    // The 4 leaves 2 pixels on each side for the focus frame. Before any program, 80 by 25 cells
    // of 9×16 make 724 by 404.
    return {cell.width() * columns + 4, cell.height() * rows + 4};
}

// Half the natural size still shows every cell; the editor beside it keeps room on a small
// screen.
QSize ScreenView::minimumSizeHint() const {
    return sizeHint() / 2;
}

// The smaller ratio wins, so the whole text fits: 362 by 404 pixels for a natural 724 by 404 gives
// 0.5. The 1.0 keeps text from being enlarged.
qreal ScreenView::textScale() const {
    const QSize natural = sizeHint();
    return std::min({1.0, qreal(width()) / natural.width(), qreal(height()) / natural.height()});
}

QPoint ScreenView::origin() const {
    const QSize cell = cellSize();
    const int columns = m_text ? m_text->columns() : 80;
    const int rows = m_text ? m_text->rows() : 25;
    const qreal scale = textScale();
    // The widget's size is divided by the scale because the painter multiplies by it again. At 362
    // by 404 and scale 0.5, the 720 by 400 text starts at (362 / 0.5 - 720) / 2 = 2 across and
    // (404 / 0.5 - 400) / 2 = 204 down.
    return {std::max(int((width() / scale - cell.width() * columns) / 2), 0),
            std::max(int((height() / scale - cell.height() * rows) / 2), 0)};
}

int ScreenView::rowAt(const QPoint& position) const {
    if (!m_text)
        return -1;
    // Undoes the painter's scale, then the offset: with scale 0.5 and the text starting at 204, y
    // = 210 gives (420 - 204) / 16 = 13.5, row 13. The clamp lets a drag beyond the widget reach
    // the first or last row.
    const int row = int((position.y() / textScale() - origin().y()) / cellSize().height());
    return std::clamp(row, 0, m_text->rows() - 1);
}

void ScreenView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (m_text) {
        painter.save();
        painter.scale(textScale(), textScale());
        paintText(painter);
        painter.restore();
    } else if (!m_picture.isNull())
        paintPicture(painter);
    // Drawn after restore(), so the frame keeps its width whatever the text's scale. The inset of
    // 1 keeps the 2-pixel pen inside the widget.
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect().adjusted(1, 1, -1, -1));
    }
}

void ScreenView::paintText(QPainter& painter) {
    const QSize cell = cellSize();
    const QPoint at = origin();
    if (const std::optional<VgaFont>& vga = VgaFont::Installed())
        painter.drawImage(at, vgaScreen(*vga));
    else
        paintWithFont(painter);
    if (m_text->cursorVisible()) {
        const int attribute = m_text->attribute(m_text->cursorRow(), m_text->cursorColumn());
        painter.fillRect(at.x() + m_text->cursorColumn() * cell.width(),
                         at.y() + (m_text->cursorRow() + 1) * cell.height() - 2, cell.width(), 2,
                         Colour(attribute & 15));
    }
}

std::pair<QColor, QColor> ScreenView::colours(int row, int column) const {
    const int attribute = m_text->attribute(row, column);
    // Bit 7 blinks on the real screen; here the character stays on its background.
    QColor foreground = Colour(attribute & 15);
    // The mask drops bit 7: attributes 0x1F and 0x9F both give foreground 15 on background 1.
    QColor background = Colour((attribute >> 4) & 7);
    if (m_anchorRow >= 0 && row >= std::min(m_anchorRow, m_endRow) &&
        row <= std::max(m_anchorRow, m_endRow))
        std::swap(foreground, background);
    return {foreground, background};
}

QImage ScreenView::vgaScreen(const VgaFont& vga) const {
    // The image starts uninitialised; the loops below write each of its pixels. The 32-bit format
    // is what lets a scan line be written as QRgb.
    QImage screen(m_text->columns() * VgaFont::CellWidth, m_text->rows() * VgaFont::Height,
                  QImage::Format_RGB32);
    for (int row = 0; row < m_text->rows(); ++row) {
        for (int column = 0; column < m_text->columns(); ++column) {
            const auto [foreground, background] = colours(row, column);
            const QRgb ink = foreground.rgb();
            const QRgb paper = background.rgb();
            const unsigned char code = m_text->character(row, column);
            for (int y = 0; y < VgaFont::Height; ++y) {
                auto* pixel = reinterpret_cast<QRgb*>(screen.scanLine(row * VgaFont::Height + y)) +
                              column * VgaFont::CellWidth;
                const unsigned bits = vga.row(code, y);
                // The highest bit is the leftmost pixel: with 9 columns, x = 0 reads bit 8 and x =
                // 8 reads bit 0.
                for (int x = 0; x < VgaFont::CellWidth; ++x)
                    pixel[x] = (bits >> (VgaFont::CellWidth - 1 - x)) & 1 ? ink : paper;
            }
        }
    }
    return screen;
}

void ScreenView::paintWithFont(QPainter& painter) {
    const QSize cell = cellSize();
    const QPoint at = origin();
    const int ascent = QFontMetrics(font()).ascent();
    // Backgrounds first, then the characters: a glyph from a fallback font may be wider than
    // its cell, and the next cell's background would cut it.
    for (const bool glyphs : {false, true}) {
        for (int row = 0; row < m_text->rows(); ++row) {
            for (int column = 0; column < m_text->columns(); ++column) {
                const QRect box(at.x() + column * cell.width(), at.y() + row * cell.height(),
                                cell.width(), cell.height());
                const auto [foreground, background] = colours(row, column);
                const unsigned char code = m_text->character(row, column);
                if (!glyphs) {
                    painter.fillRect(box, background);
                } else if (code != 0 && code != ' ' && code != 0xFF) {
                    painter.setPen(foreground);
                    // drawText() takes the baseline, hence the ascent added to the top of the
                    // cell.
                    painter.drawText(box.left(), box.top() + ascent,
                                     QString(QChar(CodePage437Glyph(code))));
                }
            }
        }
    }
}

void ScreenView::paintPicture(QPainter& painter) {
    // Whole multiples of the picture's pixels, each drawn as a block: scaled without blurring;
    // in less room than the picture needs, made smaller to fit.
    const int factor = std::min(width() / m_picture.width(), height() / m_picture.height());
    const QSize shown = factor >= 1 ? m_picture.size() * factor
                                    : m_picture.size().scaled(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - shown.width()) / 2, (height() - shown.height()) / 2),
                       shown);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(target, m_picture);
}

bool ScreenView::event(QEvent* event) {
    // Keys go to the program, not to the window's shortcuts, while the screen has the keyboard.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QKeySequence pressed(key->keyCombination());
        // Accepting the override makes Qt deliver the key as an ordinary press. Kept keys are not
        // accepted here, so they can still act as shortcuts.
        if (!m_kept.contains(pressed)) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

namespace {

HostKey HostKeyOf(const QKeyEvent& event) {
    // Without a scan code (keys made up by a program) the Qt key tells the keys apart.
    const quint32 identity =
        event.nativeScanCode() != 0 ? event.nativeScanCode() : quint32(event.key()) | 0x80000000u;
    return {event.key(),      event.modifiers(),        event.text(),
            identity,         event.nativeVirtualKey(), event.isAutoRepeat(),
            event.timestamp()};
}

} // namespace

// Every change of m_keyboard must come through here, or a waiting release would have no timer. A
// timer already running is not restarted, so fast typing cannot keep putting that release off.
void ScreenView::send(const QList<GuestKeyEvent>& events) {
    if (!m_keyboard.unsettled())
        m_settle->stop();
    else if (!m_settle->isActive())
        m_settle->start();
    if (!events.isEmpty())
        emit guestKeys(events);
}

void ScreenView::keyPressEvent(QKeyEvent* event) {
    send(m_keyboard.press(HostKeyOf(*event)));
    event->accept();
}

void ScreenView::keyReleaseEvent(QKeyEvent* event) {
    send(m_keyboard.release(HostKeyOf(*event)));
    event->accept();
}

bool ScreenView::focusNextPrevChild(bool) {
    // Tab belongs to the program too.
    return false;
}

void ScreenView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
    emit keyboardHeld(true);
}

void ScreenView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    // The release of a key still down would go to another widget, and the program would see it
    // held on.
    send(m_keyboard.releaseAll());
    update();
    emit keyboardHeld(false);
}

void ScreenView::mousePressEvent(QMouseEvent* event) {
    // Before the button test, so a right click takes the keyboard too.
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton)
        return;
    // A click only takes the keyboard; dragging selects.
    m_pressRow = rowAt(event->position().toPoint());
    m_anchorRow = m_endRow = -1;
    update();
}

void ScreenView::mouseMoveEvent(QMouseEvent* event) {
    // m_pressRow is below 0 when the press fell on a picture or clear() came since; there is no
    // row to select from then.
    if (!(event->buttons() & Qt::LeftButton) || m_pressRow < 0)
        return;
    m_anchorRow = m_pressRow;
    m_endRow = rowAt(event->position().toPoint());
    update();
}

void ScreenView::contextMenuEvent(QContextMenuEvent* event) {
    // selectedText() is read when the item is chosen, so a screen that changed while the menu was
    // open is copied as it is by then.
    m_copySelection->setEnabled(m_anchorRow >= 0 && m_text);
    m_menu->exec(event->globalPos());
}
