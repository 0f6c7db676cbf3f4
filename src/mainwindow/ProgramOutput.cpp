#include "mainwindow/ProgramOutput.h"

#include "running/CodePage437.h"

namespace {

// Marks the program's lines apart from NASM's.
const QString ProgramMark = QStringLiteral("[程序] ");
// How often lines go into the memo while output keeps coming.
constexpr int ShowMilliseconds = 100;

} // namespace

ProgramOutput::ProgramOutput(QPlainTextEdit* memo) : m_memo(memo, NasmOutputMemo::Start::Append) {
    // As with NASM's output, lines that keep coming go into the memo together a few times a
    // second; a line after a quiet spell goes in at once.
    QObject::connect(&m_show, &QTimer::timeout, [this] {
        // Only lines that wait: a tick that showed nothing would count as a showing and keep the
        // next line after a quiet spell waiting for the tick after it.
        if (m_waiting)
            show();
    });
    m_show.start(ShowMilliseconds);
}

void ProgramOutput::show() {
    m_memo.show();
    m_sinceShown.start();
    m_waiting = false;
}

void ProgramOutput::add(const QByteArray& bytes) {
    addLines(m_decoder.take(std::string_view(bytes.constData(), bytes.size())));
}

void ProgramOutput::addLines(const QStringList& lines) {
    QStringList marked;
    marked.reserve(lines.size());
    for (QString line : lines) {
        // A control code shows as the PC's screen shows it, as on the screen panel.
        for (QChar& c : line)
            if (c.unicode() < 0x20 && c != u'\t')
                c = QChar(CodePage437Glyph(static_cast<unsigned char>(c.unicode())));
        marked.append(ProgramMark + line);
    }
    m_memo.add(std::move(marked));
    if (lines.isEmpty())
        return;
    if (!m_sinceShown.isValid() || m_sinceShown.elapsed() >= ShowMilliseconds)
        show();
    else
        m_waiting = true;
}

void ProgramOutput::finish(const QString& closingLine) {
    m_show.stop();
    addLines(m_decoder.finish());
    m_memo.finish(closingLine);
}
