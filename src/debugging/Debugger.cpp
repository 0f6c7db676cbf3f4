#include "debugging/Debugger.h"

#include "debugging/DebugMargins.h"
#include "debugging/QemuEngine.h"
#include "debugging/Translation.h"
#include "documents/OpenDocuments.h"
#include "platform/editor/SourceEditor.h"

#include <QFileInfo>

namespace {

// How long QEMU has to make its debug stub's socket after it started.
constexpr int ConnectMilliseconds = 10000;

QString PathText(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

} // namespace

Debugger::Debugger(OpenDocuments& documents, QObject* parent)
    : QObject(parent), m_documents(documents) {
    m_stepWatch.setSingleShot(true);
    m_stepWatch.setInterval(StepWaitMs);
    connect(&m_stepWatch, &QTimer::timeout, this, &Debugger::onStepLong);
}

Debugger::~Debugger() {
    // The views may still be told of the end; the engine they read goes first.
    m_memory.setEngine(nullptr);
}

bool Debugger::begin(const QString& socketPath, const QString& monitorPath, ProgramSet programs,
                     QString* error) {
    end();
    m_canonical.clear();
    try {
        m_stub.connectTo(socketPath, ConnectMilliseconds);
        m_monitor.connectTo(monitorPath, ConnectMilliseconds);
        m_engine = std::make_unique<QemuEngine>(m_stub, std::move(programs), &m_monitor);
    } catch (const std::runtime_error& failure) {
        // The stub's or the monitor's: each names its socket.
        m_stub.close();
        m_monitor.close();
        *error = QString::fromStdString(failure.what());
        return false;
    }
    connect(m_engine.get(), &DebugEngine::stopped, this, &Debugger::onStopped);
    connect(m_engine.get(), &DebugEngine::resumed, this, [this] {
        clearMarks();
        emit stateChanged();
    });
    connect(m_engine.get(), &DebugEngine::failed, this, [this](const QString& reason) {
        emit failed(reason);
        end();
    });
    m_engine->setBreakpoints(breakpoints(true));
    m_engine->start();
    emit stateChanged();
    return true;
}

void Debugger::end() {
    m_stepWatch.stop();
    if (!m_engine)
        return;
    // The session goes after the signal that ended it has returned.
    DebugEngine* engine = m_engine.release();
    engine->setParent(this);
    engine->deleteLater();
    m_notice.clear();
    m_stub.close();
    m_monitor.close();
    clearMarks();
    m_registers.clear();
    m_memory.setEngine(nullptr);
    emit stateChanged();
}

bool Debugger::isStopped() const {
    return m_engine && m_engine->state() == DebugEngine::State::Stopped;
}

bool Debugger::isRunning() const {
    return m_engine && m_engine->state() == DebugEngine::State::Running;
}

void Debugger::resume() {
    if (!isStopped())
        return;
    m_engine->setBreakpoints(breakpoints(false));
    m_engine->resume();
}

void Debugger::stepInto() {
    if (!isStopped())
        return;
    watchStep();
    m_engine->setBreakpoints(breakpoints(false));
    m_engine->stepInto();
}

void Debugger::stepOver() {
    if (!isStopped())
        return;
    watchStep();
    m_engine->setBreakpoints(breakpoints(false));
    m_engine->stepOver();
}

void Debugger::watchStep() {
    m_steppedInt.reset();
    if (const auto here = InstructionAddress(m_engine->machine())) {
        try {
            const std::string bytes = m_engine->readMemory(Address::linear(*here), 2);
            if (bytes.size() == 2 && static_cast<unsigned char>(bytes[0]) == 0xCD)
                m_steppedInt = static_cast<unsigned char>(bytes[1]);
        } catch (const std::runtime_error&) {
            // Unread, the step is told of without its int.
        }
    }
    m_stepWatch.start();
}

void Debugger::onStepLong() {
    if (!isRunning())
        return;
    // A step that runs an int or a call whole seems to hang while what it runs waits.
    if (!m_steppedInt) {
        emit message(QStringLiteral("单步还没有完成：被调用的代码还没有返回。需要时可以暂停。"));
        return;
    }
    const QString vector = QString::number(*m_steppedInt, 16).toUpper().rightJustified(2, u'0');
    emit message(QStringLiteral("单步还没有完成：int %1h 还没有返回，程序可能在等待输入（如按键）。"
                                "需要时可以暂停。")
                     .arg(vector));
}

void Debugger::pause() {
    if (isRunning())
        m_engine->pause();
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
    const auto code = m_engine->programs().lineWithCodeFrom({*file, line + 1});
    if (!code)
        return false;
    m_engine->setBreakpoints(breakpoints(false));
    m_engine->runTo(*m_engine->programs().addressOf(*code));
    return true;
}

std::optional<std::filesystem::path> Debugger::mapPathOf(const QString& fileName) const {
    if (fileName.isEmpty() || !m_engine)
        return std::nullopt;
    const QString wanted = m_canonical.of(fileName);
    for (const LoadedProgram& program : m_engine->programs().programs()) {
        std::optional<std::filesystem::path> last;
        for (const PlacedBytes& piece : program.map.pieces()) {
            if (last == piece.source.file)
                continue;
            last = piece.source.file;
            if (m_canonical.of(PathText(piece.source.file)) == wanted)
                return piece.source.file;
        }
    }
    return std::nullopt;
}

std::set<std::uint32_t> Debugger::breakpoints(bool move) {
    std::set<std::uint32_t> addresses;
    if (m_stopAtMagic)
        for (const std::uint32_t address : m_engine->programs().magicBreakpoints())
            addresses.insert(address);
    for (const OpenDocuments::Document& doc : m_documents.documents()) {
        const auto file = mapPathOf(doc.fileName);
        if (!file)
            continue;
        for (const int line : DebugMargins::BreakpointLines(doc.editor)) {
            const auto code = m_engine->programs().lineWithCodeFrom({*file, line + 1});
            if (!code)
                continue;
            if (move && code->line != line + 1) {
                DebugMargins::MoveBreakpoint(doc.editor, line, code->line - 1);
                m_notice = QStringLiteral("第 %1 行没有代码，断点移到了第 %2 行。")
                               .arg(line + 1)
                               .arg(code->line);
            }
            for (const std::uint32_t address : m_engine->programs().addressesOf(*code))
                addresses.insert(address);
        }
    }
    return addresses;
}

SourceEditor* Debugger::editorOf(const std::filesystem::path& file, bool open) {
    const QString wanted = m_canonical.of(PathText(file));
    for (const OpenDocuments::Document& doc : m_documents.documents())
        if (!doc.fileName.isEmpty() && m_canonical.of(doc.fileName) == wanted)
            return doc.editor;
    return open ? m_documents.openFile(PathText(file)) : nullptr;
}

void Debugger::onStopped() {
    m_stepWatch.stop();
    clearMarks();
    m_registers.show(m_engine->machine(), m_engine->previousMachine());
    m_memory.setEngine(m_engine.get());
    if (const auto line = m_engine->currentLine()) {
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
    const QString where = m_engine->whereText();
    emit message(where.isEmpty() ? std::exchange(m_notice, QString()) : where);
    emit stateChanged();
}

void Debugger::clearMarks() {
    for (const OpenDocuments::Document& doc : m_documents.documents())
        DebugMargins::HideArrow(doc.editor);
}
