#pragma once

#include <QDockWidget>

#include <cstdint>

class MemorySource;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// 内存: hexadecimal and characters from an address typed as 段:偏移 (选择子:偏移 in protected
// mode), a linear address, a physical one after p, or a label; a linear address that paging
// does not map is told so in place of bytes; 栈 shows SS:SP upward. A view of the memory source:
// read again at every stop while it is shown, and when it is shown again after a stop; empty while
// no program is stopped.
class MemoryDock : public QDockWidget {
    Q_OBJECT
public:
    static constexpr std::uint32_t ShownBytes = 128;

    // The source must outlive the dock.
    explicit MemoryDock(MemorySource& memory, QWidget* parent = nullptr);

    QLineEdit* addressField() const { return m_address; }
    QPushButton* stackButton() const { return m_stack; }
    QPlainTextEdit* view() const { return m_view; }

private:
    void onChanged();
    void refresh();
    // The view's text, laid out again only where it changed: most steps leave the shown bytes
    // as they were, and a new layout of the whole view costs more than the step's round trips.
    void showText(const QString& text);

    MemorySource& m_memory;
    QLineEdit* m_address;
    QPushButton* m_stack;
    QPlainTextEdit* m_view;
    QString m_shown; // the view's text as last set
    bool m_inView = false;
    bool m_stale = false; // stopped again while out of view
};
