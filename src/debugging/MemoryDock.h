#pragma once

#include "debugging/ListingMap.h"
#include "debugging/StubRegisters.h"

#include <QDockWidget>

#include <functional>
#include <optional>
#include <string>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// 内存: hexadecimal and characters from an address typed as 段:偏移, a linear address or a
// label; 栈 shows SS:SP upward. Read again at every stop.
class MemoryDock : public QDockWidget {
    Q_OBJECT
public:
    static constexpr std::uint32_t ShownBytes = 128;
    // Reads memory of the stopped machine; throws std::runtime_error with the reason.
    using Reader = std::function<std::string(std::uint32_t linear, std::uint32_t size)>;

    explicit MemoryDock(QWidget* parent = nullptr);

    void showStop(const ListingMap& map, const StubRegisters& registers, Reader reader);
    void clear();

    QLineEdit* addressField() const { return m_address; }
    QPushButton* stackButton() const { return m_stack; }
    QPlainTextEdit* view() const { return m_view; }

private:
    void refresh();

    QLineEdit* m_address;
    QPushButton* m_stack;
    QPlainTextEdit* m_view;
    const ListingMap* m_map = nullptr;
    StubRegisters m_registers;
    Reader m_reader;
};
