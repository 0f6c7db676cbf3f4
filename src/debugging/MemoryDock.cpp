/*
 * Shows a short dump of the stopped machine's memory at the address in the input field. A change
 * of the memory source, Return in the field, the stack button and the dock coming back into view
 * lead to refresh, which parses the text anew, translates it, reads the bytes and hands the result
 * to showText. While the dock is out of view a stop just sets m_stale, and the read is made up for
 * later.
 */
#include "debugging/MemoryDock.h"

#include "debugging/MemoryAddress.h"
#include "debugging/MemorySource.h"
#include "debugging/Translation.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

MemoryDock::MemoryDock(MemorySource& memory, QWidget* parent)
    : QDockWidget(QStringLiteral("内存"), parent), m_memory(memory), m_address(new QLineEdit),
      m_stack(new QPushButton(QStringLiteral("栈"))), m_view(new QPlainTextEdit) {
    setObjectName(QStringLiteral("MemoryDock"));
    m_address->setObjectName(QStringLiteral("MemoryAddress"));
    m_address->setPlaceholderText(QStringLiteral("段:偏移、线性地址、p 物理地址或标号"));
    m_address->setText(QStringLiteral("ds:0"));
    m_stack->setObjectName(QStringLiteral("MemoryStack"));
    m_stack->setToolTip(QStringLiteral("SS:SP 起的栈"));
    m_view->setObjectName(QStringLiteral("MemoryView"));
    m_view->setReadOnly(true);
    m_view->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(0, 0, 0, 0);
    bar->addWidget(m_address, 1);
    bar->addWidget(m_stack);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(2, 2, 2, 2);
    column->addLayout(bar);
    column->addWidget(m_view, 1);
    auto* body = new QWidget;
    body->setLayout(column);
    setWidget(body);

    connect(m_address, &QLineEdit::returnPressed, this, &MemoryDock::refresh);
    connect(m_stack, &QPushButton::clicked, this, [this] {
        // Setting the text in code does not emit returnPressed, so the refresh has to be called by
        // hand.
        m_address->setText(QStringLiteral("ss:sp"));
        refresh();
    });
    connect(&m_memory, &MemorySource::changed, this, &MemoryDock::onChanged);
    // A dock behind another's tab stays visible to isVisible(); this signal tells its tab too.
    connect(this, &QDockWidget::visibilityChanged, this, [this](bool inView) {
        m_inView = inView;
        if (inView && m_stale) {
            m_stale = false;
            refresh();
        }
    });
}

// The end of a stop clears the view even when the dock is hidden, and drops a pending refresh. A
// new stop is read at once in view, or else noted for the visibility handler.
void MemoryDock::onChanged() {
    if (!m_memory.available()) {
        m_stale = false;
        showText({});
        return;
    }
    m_stale = !m_inView;
    if (!m_stale)
        refresh();
}

void MemoryDock::refresh() {
    // Return and the button work at any time, but machine() and programs() need a stopped engine
    // behind them.
    if (!m_memory.available())
        return;
    const MachineState& state = m_memory.machine();
    // The registers are read at this moment, so "ss:sp" follows the stack from stop to stop
    // without being retyped.
    const auto address = ParseMemoryAddress(m_address->text(), m_memory.programs(), state);
    const MemoryReader physical = [this](std::uint32_t at, std::uint32_t size) {
        return m_memory.readPhysical(at, size);
    };
    try {
        // A physical address skips both segment and page translation; the same reader serves the
        // page walk further down.
        if (address && address->space == AddressSpace::Physical) {
            showText(MemoryLines(address->offset, physical(address->offset, ShownBytes))
                         .join(QLatin1Char('\n')));
            return;
        }
        const auto linear = address ? m_memory.linearOf(*address) : std::nullopt;
        // Text that did not parse and an address without a linear form end in the same message.
        if (!linear) {
            showText(QStringLiteral("无法识别的地址：%1").arg(m_address->text()));
            return;
        }
        // Through the page walk, an address no entry maps is told, not read.
        showText(MemoryLines(*linear, ReadLinear(state, *linear, ShownBytes, physical))
                     .join(QLatin1Char('\n')));
    } catch (const std::runtime_error& error) {
        // A failed read puts its reason where the bytes would be, so old bytes do not stay on
        // show.
        showText(QString::fromStdString(error.what()));
    }
}

void MemoryDock::showText(const QString& text) {
    // The comparison holds as long as text reaches the view through this method alone; setting it
    // elsewhere would leave m_shown out of step.
    if (text == m_shown)
        return;
    m_shown = text;
    m_view->setPlainText(text);
}
