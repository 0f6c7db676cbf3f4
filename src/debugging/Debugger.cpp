/*
 * Joins a debug session to the editors and the docks. begin() connects to the stub, creates the
 * session, hands it the breakpoints found in the margins and starts it; the commands that move the
 * program need a stopped session and gather the breakpoints afresh. Stops come back as signals:
 * onStopped() fills the docks and sets the arrow, a resumption removes it, and a failure is passed
 * on before end() takes the session down. Editor lines count from 0 and map lines from 1, so the
 * two are converted here.
 */
#include "debugging/Debugger.h"

#include "debugging/DebugMargins.h"
#include "debugging/MemoryDock.h"
#include "debugging/NasmMap.h"
#include "debugging/RegistersDock.h"
#include "documents/OpenDocuments.h"
#include "platform/editor/SourceEditor.h"
#include "platform/files/FileError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// How long QEMU has to make its debug stub's socket after it started.
constexpr int ConnectMilliseconds = 10000;

QString PathText(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

QByteArray ReadWhole(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("无法读取文件"), path, file.errorString());
    return file.readAll();
}

} // namespace

Debugger::Debugger(OpenDocuments& documents, RegistersDock& registers, MemoryDock& memory,
                   QObject* parent)
    : QObject(parent), m_documents(documents), m_registers(registers), m_memory(memory) {}

Debugger::~Debugger() = default;

// Only the last suffix is replaced: boot.v2.asm is looked up as boot.v2.lst and boot.v2.bin in the
// same folder.
ListingMap Debugger::LoadMap(const QString& source, const QByteArray& mapText) {
    const QFileInfo info(source);
    const QString base = info.dir().filePath(info.completeBaseName());
    const QByteArray listing = ReadWhole(base + QStringLiteral(".lst"));
    const QByteArray image = ReadWhole(base + QStringLiteral(".bin"));
    ListingMap::Input input;
    // The views in input borrow from listing and image, so both arrays have to live until parse()
    // returns.
    input.listing = std::string_view(listing.constData(), std::size_t(listing.size()));
    input.source = info.absoluteFilePath().toStdString();
    input.folder = info.absolutePath().toStdString();
    input.map = ParseNasmMap(std::string_view(mapText.constData(), std::size_t(mapText.size())));
    input.image = std::string_view(image.constData(), std::size_t(image.size()));
    return ListingMap::parse(input);
}

bool Debugger::begin(const QString& socketPath, ListingMap map, QString* error) {
    end();
    // Links may have changed since the last session, so paths are resolved anew.
    m_canonical.clear();
    try {
        m_stub.connectTo(socketPath, ConnectMilliseconds);
        // The constructor reads the registers, so it can throw as the connection can; m_session is
        // then still null and isActive() stays false.
        m_session = std::make_unique<DebugSession>(m_stub, std::move(map));
    } catch (const DebugStubError& failure) {
        m_stub.close();
        *error = QString::fromStdString(failure.what());
        return false;
    }
    connect(m_session.get(), &DebugSession::stopped, this, &Debugger::onStopped);
    connect(m_session.get(), &DebugSession::resumed, this, [this] {
        clearMarks();
        emit stateChanged();
    });
    connect(m_session.get(), &DebugSession::failed, this, [this](const QString& reason) {
        emit failed(reason);
        end();
    });
    // Needs m_session in place, since the lines are looked up in its map.
    m_session->setBreakpoints(breakpoints(true));
    // A stub error in here is told by failed(), which runs end() before start() returns; begin()
    // still returns true, as the connection was made.
    m_session->start();
    emit stateChanged();
    return true;
}

// Does nothing without a session, so it may be called again. The pointer is released first:
// isActive() is false at once, though the object lives until the event loop deletes it.
void Debugger::end() {
    if (!m_session)
        return;
    // The session goes after the signal that ended it has returned.
    DebugSession* session = m_session.release();
    session->setParent(this);
    session->deleteLater();
    m_notice.clear();
    m_stub.close();
    clearMarks();
    m_registers.clear();
    m_memory.clear();
    emit stateChanged();
}

bool Debugger::isStopped() const {
    return m_session && m_session->state() == DebugSession::State::Stopped;
}

bool Debugger::isRunning() const {
    return m_session && m_session->state() == DebugSession::State::Running;
}

void Debugger::resume() {
    if (!isStopped())
        return;
    // Marks set or cleared while stopped take effect here. The marks themselves stay put; one on a
    // line without code still gives the address of the next line with code.
    m_session->setBreakpoints(breakpoints(false));
    m_session->resume();
}

void Debugger::stepInto() {
    if (!isStopped())
        return;
    m_session->setBreakpoints(breakpoints(false));
    m_session->stepInto();
}

void Debugger::stepOver() {
    if (!isStopped())
        return;
    m_session->setBreakpoints(breakpoints(false));
    m_session->stepOver();
}

void Debugger::pause() {
    if (isRunning())
        m_session->pause();
}

bool Debugger::runToCursor() {
    if (!isStopped())
        return false;
    SourceEditor* editor = m_documents.activeEditor();
    if (!editor)
        return false;
    QString fileName;
    for (const OpenDocuments::Document& doc : m_documents.documents())
        if (doc.editor == editor)
            fileName = doc.fileName;
    const auto file = mapPathOf(fileName);
    if (!file)
        return false;
    int line = 0;
    int column = 0;
    editor->getCursorPosition(&line, &column);
    const auto code = m_session->map().lineWithCodeFrom({*file, line + 1});
    if (!code)
        return false;
    m_session->setBreakpoints(breakpoints(false));
    m_session->runTo(*m_session->map().addressOf(*code));
    return true;
}

// Qt gives an empty canonical path for a file that does not exist; the absolute path stands in
// then, and is cached just the same.
QString Debugger::canonicalOf(const QString& path) const {
    auto known = m_canonical.constFind(path);
    if (known == m_canonical.constEnd()) {
        const QString canonical = QFileInfo(path).canonicalFilePath();
        known = m_canonical.insert(path, canonical.isEmpty() ? QFileInfo(path).absoluteFilePath()
                                                             : canonical);
    }
    return *known;
}

std::optional<std::filesystem::path> Debugger::mapPathOf(const QString& fileName) const {
    if (fileName.isEmpty() || !m_session)
        return std::nullopt;
    const QString wanted = canonicalOf(fileName);
    std::optional<std::filesystem::path> last;
    // Neighbouring pieces mostly share a file, so a repeat of the last one is skipped. A file met
    // again after another is compared once more, from the cache.
    for (const PlacedBytes& piece : m_session->map().pieces()) {
        if (last == piece.source.file)
            continue;
        last = piece.source.file;
        if (canonicalOf(PathText(piece.source.file)) == wanted)
            return piece.source.file;
    }
    return std::nullopt;
}

// Turns margin marks into addresses; two marks that lead to the same code become one entry in the
// set.
std::set<std::uint32_t> Debugger::breakpoints(bool move) {
    std::set<std::uint32_t> addresses;
    for (const OpenDocuments::Document& doc : m_documents.documents()) {
        const auto file = mapPathOf(doc.fileName);
        if (!file)
            continue;
        for (const int line : DebugMargins::BreakpointLines(doc.editor)) {
            const auto code = m_session->map().lineWithCodeFrom({*file, line + 1});
            if (!code)
                continue;
            if (move && code->line != line + 1) {
                DebugMargins::MoveBreakpoint(doc.editor, line, code->line - 1);
                m_notice = QStringLiteral("第 %1 行没有代码，断点移到了第 %2 行。")
                               .arg(line + 1)
                               .arg(code->line);
            }
            addresses.insert(*m_session->map().addressOf(*code));
        }
    }
    return addresses;
}

SourceEditor* Debugger::editorOf(const std::filesystem::path& file, bool open) {
    const QString wanted = canonicalOf(PathText(file));
    // Documents without a file name are passed over. If no open document matches, the file is
    // opened only when `open` is set.
    for (const OpenDocuments::Document& doc : m_documents.documents())
        if (!doc.fileName.isEmpty() && canonicalOf(doc.fileName) == wanted)
            return doc.editor;
    return open ? m_documents.openFile(PathText(file)) : nullptr;
}

void Debugger::onStopped() {
    // A step that ends without a run emits no resumed(), so the old arrow is still there and has
    // to go first.
    clearMarks();
    const StubRegisters& now = m_session->registers();
    m_registers.showRegisters(now, m_session->previousRegisters());
    m_memory.showStop(m_session->map(), now, [this](std::uint32_t linear, std::uint32_t size) {
        return m_session->readMemory(linear, size);
    });
    if (const auto line = m_session->currentLine()) {
        try {
            if (SourceEditor* editor = editorOf(line->file, true)) {
                m_documents.activate(editor);
                DebugMargins::ShowArrow(editor, line->line - 1);
                editor->setCursorPosition(line->line - 1, 0);
                editor->ensureLineVisible(line->line - 1);
                editor->setFocus();
            }
        } catch (const std::runtime_error& error) {
            emit message(QString::fromStdString(error.what()));
        }
    }
    // Where the machine is outside the program matters more than a breakpoint that moved.
    const QString where = m_session->whereText();
    // The exchange empties m_notice, so a move is told once. Outside the program it is not
    // reached, and the notice waits for a later stop.
    emit message(where.isEmpty() ? std::exchange(m_notice, QString()) : where);
    emit stateChanged();
}

// Which editor holds the arrow is not recorded, so every open document is asked to hide it.
void Debugger::clearMarks() {
    for (const OpenDocuments::Document& doc : m_documents.documents())
        DebugMargins::HideArrow(doc.editor);
}
