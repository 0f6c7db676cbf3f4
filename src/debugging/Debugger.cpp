#include "debugging/Debugger.h"

#include "debugging/DebugMargins.h"
#include "debugging/FileData.h"
#include "debugging/QemuEngine.h"
#include "debugging/StepWrites.h"
#include "debugging/Translation.h"
#include "documents/OpenDocuments.h"
#include "platform/editor/SourceEditor.h"

#include <QFileInfo>

#include <algorithm>

namespace {

// How long QEMU has to make its debug stub's socket after it started.
constexpr int ConnectMilliseconds = 10000;

// The registers the stub writes back, the selectors first: in protected mode a selector loads
// its cache from the descriptor tables, which the memory written before holds as they were.
constexpr Register WrittenBack[] = {
    Register::CS,  Register::SS,  Register::DS,  Register::ES,     Register::FS,  Register::GS,
    Register::EAX, Register::ECX, Register::EDX, Register::EBX,    Register::ESP, Register::EBP,
    Register::ESI, Register::EDI, Register::EIP, Register::EFLAGS,
};

// What is not written back (the stub's register write takes the sixteen Register names, and
// has no place for GDTR or IDTR): a stop across a change of these cannot be gone back to.
bool SameSystemRegisters(const MachineState& a, const MachineState& b) {
    return a.control == b.control && a.gdtr == b.gdtr && a.idtr == b.idtr && a.ldtr == b.ldtr &&
           a.tr == b.tr;
}

QString PathText(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

QString NameOf(const std::filesystem::path& path) {
    return QString::fromStdString(path.filename().string());
}

} // namespace

Debugger::Debugger(OpenDocuments& documents, QObject* parent)
    : QObject(parent), m_documents(documents) {
    m_stepWatch.setSingleShot(true);
    m_stepWatch.setInterval(StepWaitMs);
    connect(&m_stepWatch, &QTimer::timeout, this, &Debugger::onStepLong);
    connect(&m_sources, &SessionSources::edited, this, [this] {
        if (isStale() != m_stale) {
            m_stale = isStale();
            emit staleChanged();
        }
        // An edited line is no longer the one about to run, and a deleted one takes the arrow
        // with it (Scintilla would move it onto the next line); the caret stays where the user
        // types.
        if (isStopped())
            showArrow(false);
    });
}

Debugger::~Debugger() {
    // The views may still be told of the end; the engine they read goes first.
    m_memory.setEngine(nullptr);
}

bool Debugger::begin(const QString& socketPath, const QString& monitorPath, ProgramSet programs,
                     QString* error) {
    end();
    std::unique_ptr<DebugEngine> engine;
    try {
        m_stub.connectTo(socketPath, ConnectMilliseconds);
        m_monitor.connectTo(monitorPath, ConnectMilliseconds);
        engine = std::make_unique<QemuEngine>(m_stub, std::move(programs), &m_monitor);
    } catch (const std::runtime_error& failure) {
        // The stub's or the monitor's: each names its socket.
        m_stub.close();
        m_monitor.close();
        *error = QString::fromStdString(failure.what());
        return false;
    }
    begin(std::move(engine));
    return true;
}

void Debugger::begin(std::unique_ptr<DebugEngine> engine) {
    end();
    m_canonical.clear();
    m_engine = std::move(engine);
    m_history.clear();
    m_behind = 0;
    connect(m_engine.get(), &DebugEngine::stopped, this, &Debugger::onStopped);
    connect(m_engine.get(), &DebugEngine::resumed, this, [this] {
        clearMarks();
        emit stateChanged();
    });
    connect(m_engine.get(), &DebugEngine::failed, this, [this](const QString& reason) {
        emit failed(reason);
        end();
    });
    // The texts NASM has just read; one with unsaved changes is not among them.
    for (const OpenDocuments::Document& doc : m_documents.documents())
        if (mapPathOf(doc.fileName))
            m_sources.follow(doc.editor);
    m_stale = m_sources.stale();
    m_listed = std::make_unique<BreakpointSession>(m_breakpointList, *m_engine);
    m_engine->setStopFilter([this] { return m_listed->decide(); });
    // The list's entries are the program's: the BIOS before it writes memory, calls ints and
    // switches modes, and the vectors and segments mean nothing yet. They are placed once the
    // machine stands at the program's first instruction.
    const auto& listed = m_breakpointList.entries();
    const auto entry = m_engine->programs().entry();
    if (entry && InstructionAddress(m_engine->machine()) != entry &&
        std::any_of(listed.begin(), listed.end(),
                    [](const BreakpointList::Entry& e) { return e.breakpoint.enabled; })) {
        m_startingAt = entry;
        m_engine->runTo(*entry);
    } else {
        applyBreakpoints(true);
        m_engine->start();
    }
    emit stateChanged();
    if (m_stale)
        emit staleChanged();
}

void Debugger::placeProgram(LoadedProgram program) {
    if (!m_engine)
        return;
    m_engine->addProgram(std::move(program));
    for (const OpenDocuments::Document& doc : m_documents.documents())
        if (mapPathOf(doc.fileName))
            m_sources.follow(doc.editor);
    if (isStopped())
        showArrow(true);
}

void Debugger::end() {
    m_stepWatch.stop();
    if (!m_engine)
        return;
    // The session goes after the signal that ended it has returned.
    DebugEngine* engine = m_engine.release();
    // An ended session tells nothing more: its machine going is the end already told.
    disconnect(engine, nullptr, this, nullptr);
    engine->setStopFilter({});
    m_listed.reset();
    m_listNote.clear();
    m_startingAt.reset();
    engine->setParent(this);
    engine->deleteLater();
    m_notice.clear();
    m_stub.close();
    m_monitor.close();
    clearMarks();
    m_sources.clear();
    m_history.clear();
    m_ramFile.close();
    m_screen.clear();
    m_stepping.reset();
    m_registers.clear();
    m_memory.setEngine(nullptr);
    emit stateChanged();
    if (std::exchange(m_stale, false))
        emit staleChanged();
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
    applyBreakpoints(false);
    m_engine->resume();
}

void Debugger::stepInto() {
    if (!isStopped())
        return;
    std::string bytes = watchStep();
    applyBreakpoints(false);
    m_stepping = SteppedInstruction{m_engine->machine(), std::move(bytes)};
    m_engine->stepInto();
}

void Debugger::stepOver() {
    if (!isStopped())
        return;
    watchStep();
    applyBreakpoints(false);
    m_engine->stepOver();
}

std::string Debugger::watchStep() {
    m_steppedInt.reset();
    std::string bytes;
    try {
        bytes = m_engine->instructionBytes();
        if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xCD)
            m_steppedInt = static_cast<unsigned char>(bytes[1]);
    } catch (const std::runtime_error&) {
        // Unread, the step is told of without its int.
    }
    m_stepWatch.start();
    return bytes;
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

QString Debugger::runToCursor() {
    const QString none = QStringLiteral("光标所在行及其后没有代码。");
    if (!isStopped())
        return none;
    SourceEditor* editor = m_documents.activeEditor();
    if (!editor)
        return none;
    for (const OpenDocuments::Document& doc : m_documents.documents()) {
        if (doc.editor != editor)
            continue;
        if (!mapPathOf(doc.fileName))
            return none;
        int line = 0;
        int column = 0;
        editor->getCursorPosition(&line, &column);
        const auto listed = listingLineOf(doc, line);
        if (!listed)
            return QStringLiteral("光标所在行在调试开始后改过，运行中的程序里没有它。");
        const auto code = codeFor(*listed);
        if (!code)
            return none;
        applyBreakpoints(false);
        m_engine->runTo(*m_engine->programs().addressOf(*code));
        return {};
    }
    return none;
}

std::vector<LineBreakpoint> Debugger::lineBreakpoints() {
    std::vector<LineBreakpoint> lines;
    for (const OpenDocuments::Document& doc : m_documents.documents()) {
        if (doc.fileName.isEmpty())
            continue;
        const bool mapped = mapPathOf(doc.fileName).has_value();
        for (const int line : DebugMargins::BreakpointLines(doc.editor)) {
            LineBreakpoint breakpoint{QFileInfo(doc.fileName).fileName(), line + 1, {}};
            if (mapped)
                if (const auto listed = listingLineOf(doc, line))
                    if (const auto code = codeFor(*listed))
                        breakpoint.addresses = m_engine->programs().addressesOf(*code);
            lines.push_back(std::move(breakpoint));
        }
    }
    return lines;
}

void Debugger::machineChanged() {
    if (!isStopped())
        return;
    // Going back from this stop undoes the change too.
    const std::vector<StopHistory::Area> areas = watchedMemory(false);
    // Reading the machine may have lost it, and the session with it.
    if (!m_engine)
        return;
    if (!areas.empty())
        m_history.amend(m_engine->machine(), areas);
    m_registers.show(m_engine->machine(), m_engine->previousMachine());
    m_memory.stopped();
    if (m_engine)
        showArrow(false);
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

std::optional<SourceLine> Debugger::listingLineOf(const OpenDocuments::Document& doc, int line) {
    const auto file = mapPathOf(doc.fileName);
    if (!file)
        return std::nullopt;
    // Opened during the session: its text is the file's, as NASM read it.
    m_sources.follow(doc.editor);
    const auto listed = m_sources.listingLineOf(doc.editor, line);
    if (!listed)
        return std::nullopt;
    return SourceLine{*file, *listed};
}

std::optional<SourceLine> Debugger::codeFor(const SourceLine& line) const {
    if (auto included = m_engine->programs().includedCodeAt(line))
        return included;
    return m_engine->programs().lineWithCodeFrom(line);
}

std::set<std::uint32_t> Debugger::breakpoints(bool move) {
    std::set<std::uint32_t> addresses;
    if (m_stopAtMagic)
        for (const std::uint32_t address : m_engine->programs().magicBreakpoints())
            addresses.insert(address);
    for (const OpenDocuments::Document& doc : m_documents.documents()) {
        if (!mapPathOf(doc.fileName))
            continue;
        for (const int line : DebugMargins::BreakpointLines(doc.editor)) {
            // A line edited since the assembly has no bytes in the machine yet.
            const auto listed = listingLineOf(doc, line);
            if (!listed)
                continue;
            const auto code = codeFor(*listed);
            if (!code) {
                DebugMargins::RemoveBreakpoint(doc.editor, line);
                m_notice = QStringLiteral("第 %1 行及其后没有代码，断点已取消。").arg(line + 1);
                continue;
            }
            if (move && *code != *listed)
                moveBreakpoint(doc.editor, line, *code);
            for (const std::uint32_t address : m_engine->programs().addressesOf(*code))
                addresses.insert(address);
        }
    }
    return addresses;
}

void Debugger::applyBreakpoints(bool move) {
    m_listed->apply(breakpoints(move));
    const QString note = m_listed->takeNote();
    if (!note.isEmpty())
        m_listNote = m_listNote.isEmpty() ? note : m_listNote + u' ' + note;
}

void Debugger::moveBreakpoint(SourceEditor* editor, int line, const SourceLine& code) {
    SourceEditor* target = nullptr;
    try {
        target = editorOf(code.file, true);
    } catch (const std::runtime_error& error) {
        m_notice = QString::fromStdString(error.what());
        return;
    }
    m_sources.follow(target);
    const auto to = m_sources.editorLineOf(target, code.line);
    if (!to)
        return;
    DebugMargins::MoveBreakpoint(editor, line, target, *to);
    if (target == editor) {
        m_notice =
            QStringLiteral("第 %1 行没有代码，断点移到了第 %2 行。").arg(line + 1).arg(*to + 1);
        return;
    }
    m_notice = QStringLiteral("第 %1 行的 %include 没有代码，断点移到了 %2 的第 %3 行。")
                   .arg(line + 1)
                   .arg(NameOf(code.file))
                   .arg(*to + 1);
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
    const std::optional<SteppedInstruction> stepped = std::exchange(m_stepping, std::nullopt);
    if (const auto entry = std::exchange(m_startingAt, std::nullopt)) {
        applyBreakpoints(true);
        // At the first instruction, on to the first breakpoint unless it is there; a pause
        // before it is a stop like any other.
        const auto here = InstructionAddress(m_engine->machine());
        if (here == entry && !m_engine->breakpoints().contains(*here)) {
            m_engine->resume();
            return;
        }
    }
    m_behind = 0;
    recordStop(stepped &&
               !StepMayHaveWritten(stepped->bytes, stepped->before, m_engine->machine()));
    // The machine may have gone while the stop was read, and the session with it.
    if (m_engine)
        showStop(m_engine->previousMachine(), {});
}

void Debugger::recordStop(bool screenAsBefore) {
    const std::vector<StopHistory::Area> areas = watchedMemory(screenAsBefore);
    if (!m_engine)
        return;
    // Without the guest's RAM (DOSBox's engine) there is nothing to go back with.
    if (areas.empty())
        return m_history.clear();
    m_history.record(m_engine->machine(), areas);
}

std::vector<StopHistory::Area> Debugger::watchedMemory(bool screenAsBefore) {
    const QByteArrayView ram = m_memory.guestRam();
    if (ram.isEmpty()) {
        m_screen.clear();
        return {};
    }
    // QEMU made the file when it started; a file that cannot be opened is compared whole.
    if (!m_ramFile.isOpen() && !m_ramFile.fileName().isEmpty())
        m_ramFile.open(QIODevice::ReadOnly);
    const auto written =
        m_ramFile.isOpen() ? DataOfFile(m_ramFile.handle(), static_cast<std::uint32_t>(ram.size()))
                           : std::nullopt;
    std::vector<StopHistory::Area> areas =
        GuestRamAreas(std::string_view(ram.data(), static_cast<std::size_t>(ram.size())), written);
    if (!screenAsBefore || m_screen.size() != TextScreenKept) {
        m_screen.clear();
        if (m_engine->capabilities().physicalMemory) {
            try {
                m_screen =
                    m_engine->readMemory(Address::physical(TextScreenAddress), TextScreenKept);
            } catch (const std::runtime_error&) {
                // Unread, the screen is not among the areas: the stops before are forgotten.
            }
        }
    }
    if (m_screen.size() == TextScreenKept)
        areas.insert(areas.begin() + 1, {TextScreenAddress, m_screen, std::nullopt});
    return areas;
}

void Debugger::stepBack() {
    goBack(1);
}

void Debugger::backToBreakpoint() {
    if (stopsBehind() == 0)
        return;
    const std::set<std::uint32_t> at = breakpoints(false);
    int target = m_history.size() - 2;
    while (target > 0) {
        const auto address = InstructionAddress(m_history.machine(target));
        if (address && at.contains(*address))
            break;
        --target;
    }
    goBack(m_history.size() - 1 - target);
}

void Debugger::goBack(int steps) {
    if (steps <= 0 || steps > stopsBehind())
        return;
    const int behind = m_behind + steps;
    const StopHistory::Return target = m_history.back(steps);
    const MachineState before = m_engine->machine();
    if (!SameSystemRegisters(target.machine, before)) {
        emit message(QStringLiteral("回不到 %1 步之前：其间控制寄存器或 GDTR、IDTR、LDTR、TR "
                                    "变过，单步后退不写回它们。")
                         .arg(behind));
        return;
    }
    try {
        for (const StopHistory::Bytes& piece : target.memory)
            m_engine->writeMemory(Address::physical(piece.physical), piece.bytes);
        for (const Register r : WrittenBack)
            if (m_engine->machine()[r] != target.machine[r])
                m_engine->writeRegister(r, target.machine[r]);
    } catch (const std::runtime_error& error) {
        // The machine lost with the write took the session with it.
        if (!m_engine)
            return;
        // Part of it written: the machine is what it is now, and the way back starts here.
        m_history.clear();
        recordStop(false);
        m_behind = 0;
        showStop(before,
                 QStringLiteral("单步后退失败：%1").arg(QString::fromStdString(error.what())));
        return;
    }
    m_history.wentBack(steps);
    // The screen's bytes written back are the history's now, not those last read.
    m_screen.clear();
    m_behind = behind;
    QString told;
    if (m_history.size() > 1)
        told = QStringLiteral("回到 %1 步之前（还可再后退 %2 步）").arg(behind).arg(stopsBehind());
    else if (m_history.dropped() > 0)
        told = QStringLiteral("回到 %1 步之前，记下的最早停点：更早的超出了 %2 MiB 的记录上限")
                   .arg(behind)
                   .arg(m_history.budget() >> 20);
    else
        told = QStringLiteral("回到 %1 步之前，本次调试最早的停点").arg(behind);
    told += QStringLiteral("；端口、设备和磁盘不随之后退。");
    // The segment caches come from the descriptors as they are now, which may not be those
    // cached then.
    if (m_engine->machine() != target.machine)
        told += QStringLiteral("段寄存器的描述符缓存按现在的描述符表重新装入，与当时不同。");
    showStop(before, told);
}

void Debugger::showStop(const MachineState& before, const QString& told) {
    clearMarks();
    m_registers.show(m_engine->machine(), before);
    m_memory.setEngine(m_engine.get());
    // The views read the stop as they are told of it: the machine may have gone meanwhile.
    if (!m_engine)
        return;
    QString missing;
    try {
        if (!showArrow(true))
            missing = QStringLiteral("将要执行的行在调试开始后改过或删去了。");
    } catch (const std::runtime_error& error) {
        missing = QString::fromStdString(error.what());
    }
    // Where the machine is outside the program matters more than a breakpoint that moved.
    // A stop of the list's says why it stopped, outside the program too (an int's handler).
    const QString listed = m_listed->takeMessage();
    const QString where = m_engine->whereText();
    QString text = !missing.isEmpty() ? missing
                   : !told.isEmpty()
                       ? (where.isEmpty() ? told : where + QStringLiteral("  ") + told)
                   : !listed.isEmpty() ? listed
                   : where.isEmpty()   ? std::exchange(m_notice, QString())
                                       : where;
    if (!m_listNote.isEmpty())
        text = text.isEmpty() ? std::exchange(m_listNote, QString())
                              : text + u' ' + std::exchange(m_listNote, QString());
    emit message(text);
    emit stateChanged();
}

bool Debugger::showArrow(bool stop) {
    clearMarks();
    const auto line = m_engine->currentLine();
    if (!line)
        return true; // outside the program: where it is is told instead
    SourceEditor* editor = editorOf(line->file, stop);
    if (!editor)
        return false;
    m_sources.follow(editor);
    const auto shown = m_sources.editorLineOf(editor, line->line);
    if (!shown)
        return false;
    DebugMargins::ShowArrow(editor, *shown);
    if (stop) {
        m_documents.activate(editor);
        editor->setCursorPosition(*shown, 0);
        editor->ensureLineVisible(*shown);
        editor->setFocus();
    }
    return true;
}

// Which editor holds the arrow is not recorded, so every open document is asked to hide it.
void Debugger::clearMarks() {
    for (const OpenDocuments::Document& doc : m_documents.documents())
        DebugMargins::HideArrow(doc.editor);
}
