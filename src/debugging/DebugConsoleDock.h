#pragma once

#include <QDockWidget>
#include <QStringList>

class DebugConsole;
class QLineEdit;
class QPlainTextEdit;

// 调试命令: the console's view, its output with each command echoed as "<vexlo:N> cmd" above
// what it printed, and a command line with the commands typed before (Up and Down, kept while
// the window lives); Enter runs the line, an empty one the last command again.
class DebugConsoleDock : public QDockWidget {
    Q_OBJECT
public:
    // The console must outlive the dock.
    explicit DebugConsoleDock(DebugConsole& console, QWidget* parent = nullptr);

    QPlainTextEdit* output() const { return m_output; }
    QLineEdit* input() const { return m_input; }
    const QStringList& history() const { return m_history; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void runLine();
    // Up (-1) or Down (+1) through the history; past its end, the line being typed.
    void browse(int step);
    void print(const QString& text);

    DebugConsole& m_console;
    QPlainTextEdit* m_output;
    QLineEdit* m_input;
    QStringList m_history;
    int m_browsed = 0;        // the history's entry on the line; its size: the line being typed
    QString m_draft;          // the line being typed when browsing began
    bool m_keepFocus = false; // the command line had the keyboard when its command ran
};
