/*
 * Shows the console's signals as text and feeds it the typed lines. Enter goes through runLine to
 * the console's run, and the echoed and output signals come back through print. The Up and Down
 * keys are caught by the event filter and walk the history through browse, where a position equal
 * to the history's size stands for the line being typed.
 */
#include "debugging/DebugConsoleDock.h"

#include "debugging/DebugConsole.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// Lines kept in the output: a long s or a full info idt is a few hundred.
constexpr int KeptLines = 20000;

} // namespace

DebugConsoleDock::DebugConsoleDock(DebugConsole& console, QWidget* parent)
    : QDockWidget(QStringLiteral("调试命令"), parent), m_console(console),
      m_output(new QPlainTextEdit(this)), m_input(new QLineEdit(this)) {
    setObjectName(QStringLiteral("DebugConsoleDock"));
    m_output->setObjectName(QStringLiteral("DebugConsoleOutput"));
    m_input->setObjectName(QStringLiteral("DebugConsoleInput"));
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    m_output->setFont(fixed);
    m_output->setReadOnly(true);
    m_output->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_output->setMaximumBlockCount(KeptLines);
    m_output->setPlaceholderText(QStringLiteral("输入 help 列出全部命令"));
    m_input->setFont(fixed);
    m_input->setPlaceholderText(QStringLiteral("命令，如 sreg、xp /4bx 0x7c00、s 10"));
    // The filter sees a key press before the line edit does, which lets Up and Down be taken for
    // the history.
    m_input->installEventFilter(this);
    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_output, 1);
    layout->addWidget(m_input);
    setWidget(content);
    setFocusProxy(m_input);
    connect(m_input, &QLineEdit::returnPressed, this, &DebugConsoleDock::runLine);
    connect(&m_console, &DebugConsole::echoed, this, [this](int number, const QString& line) {
        // The line is put in last, so a "%1" typed by the user is printed as it is and not filled
        // in.
        print(QStringLiteral("<vexlo:%1> %2").arg(number).arg(line));
    });
    connect(&m_console, &DebugConsole::output, this, [this](const QString& text) {
        print(text);
        // A stop takes the keyboard to the source; a student stepping from here types on.
        if (m_keepFocus && !m_console.waiting())
            m_input->setFocus();
    });
}

void DebugConsoleDock::runLine() {
    const QString line = m_input->text().trimmed();
    if (!line.isEmpty() && (m_history.isEmpty() || m_history.last() != line))
        m_history << line;
    // One past the last entry, so the first Up shows the newest command.
    m_browsed = int(m_history.size());
    m_draft.clear();
    m_input->clear();
    // Set before the run, because the output handler reads it while the command prints.
    m_keepFocus = m_input->hasFocus();
    m_console.run(line);
}

void DebugConsoleDock::browse(int step) {
    const int next = m_browsed + step;
    if (next < 0 || next > int(m_history.size()))
        return;
    // The draft is saved on leaving the typed line; changes made to a recalled entry are lost when
    // browsing moves on.
    if (m_browsed == int(m_history.size()))
        m_draft = m_input->text();
    m_browsed = next;
    m_input->setText(next == int(m_history.size()) ? m_draft : m_history.at(next));
}

bool DebugConsoleDock::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_input && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            browse(key == Qt::Key_Up ? -1 : 1);
            // Taken even when the history has no further entry.
            return true;
        }
    }
    return QDockWidget::eventFilter(watched, event);
}

void DebugConsoleDock::print(const QString& text) {
    m_output->appendPlainText(text);
    m_output->verticalScrollBar()->setValue(m_output->verticalScrollBar()->maximum());
}
