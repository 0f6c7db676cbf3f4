#include "mainwindow/ProgramOutput.h"

namespace {

// Marks the program's lines apart from NASM's.
const QString ProgramMark = QStringLiteral("[程序] ");

} // namespace

ProgramOutput::ProgramOutput(QPlainTextEdit* memo) : m_memo(memo, NasmOutputMemo::Start::Append) {
    // As with NASM's output, lines go into the memo together a few times a second.
    QObject::connect(&m_show, &QTimer::timeout, [this] { m_memo.show(); });
    m_show.start(100);
}

void ProgramOutput::add(const QByteArray& bytes) {
    addLines(m_decoder.take(std::string_view(bytes.constData(), bytes.size())));
}

void ProgramOutput::addLines(const QStringList& lines) {
    QStringList marked;
    marked.reserve(lines.size());
    for (const QString& line : lines)
        marked.append(ProgramMark + line);
    m_memo.add(std::move(marked));
}

void ProgramOutput::finish(const QString& closingLine) {
    m_show.stop();
    addLines(m_decoder.finish());
    m_memo.finish(closingLine);
}
