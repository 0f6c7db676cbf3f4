/*
 * Shows a window of memory that follows the stopped program. Each stop hands over the label map,
 * the registers and a way to read memory; the typed address is then evaluated afresh, so ds:0
 * follows DS from stop to stop. Enter and the stack button run the same refresh, which does
 * nothing until a stop has been shown or after the view is cleared.
 */
#include "debugging/MemoryDock.h"

#include "debugging/MemoryAddress.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

MemoryDock::MemoryDock(QWidget* parent)
    : QDockWidget(QStringLiteral("内存"), parent), m_address(new QLineEdit),
      m_stack(new QPushButton(QStringLiteral("栈"))), m_view(new QPlainTextEdit) {
    setObjectName(QStringLiteral("MemoryDock"));
    m_address->setObjectName(QStringLiteral("MemoryAddress"));
    m_address->setPlaceholderText(QStringLiteral("段:偏移、线性地址或标号"));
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
    // The layout gives the parentless widgets to the body, and setWidget gives the body to the
    // dock, which deletes them all.
    body->setLayout(column);
    setWidget(body);

    connect(m_address, &QLineEdit::returnPressed, this, &MemoryDock::refresh);
    connect(m_stack, &QPushButton::clicked, this, [this] {
        // Setting the text does not emit returnPressed, so the refresh has to be called here.
        m_address->setText(QStringLiteral("ss:sp"));
        refresh();
    });
}

// The registers are copied but the map is kept by address: it must stay alive until clear() or the
// next showStop().
void MemoryDock::showStop(const ListingMap& map, const StubRegisters& registers, Reader reader) {
    m_map = &map;
    m_registers = registers;
    m_reader = std::move(reader);
    refresh();
}

// The typed address stays, ready for the next stop.
void MemoryDock::clear() {
    m_map = nullptr;
    m_reader = nullptr;
    m_view->clear();
}

void MemoryDock::refresh() {
    if (!m_map || !m_reader)
        return;
    const auto linear = ParseMemoryAddress(m_address->text(), *m_map, m_registers);
    if (!linear) {
        m_view->setPlainText(QStringLiteral("无法识别的地址：%1").arg(m_address->text()));
        return;
    }
    // A failed read is shown in place of the memory; the exception must not escape into Qt's event
    // loop.
    try {
        m_view->setPlainText(
            MemoryLines(*linear, m_reader(*linear, ShownBytes)).join(QLatin1Char('\n')));
    } catch (const std::runtime_error& error) {
        m_view->setPlainText(QString::fromStdString(error.what()));
    }
}
