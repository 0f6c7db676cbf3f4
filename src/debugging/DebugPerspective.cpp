/*
 * Takes an assembly source from the editor into a debugging session and shows where it stops.
 * `debug()` saves and assembles, then takes one of three ways: a disk layout booted in QEMU, a
 * single binary in QEMU, or a DOS program in DOSBox's debugger. Each way shows the code margin,
 * starts the machine and hands the debugger its programs through `begin`. From then on signals
 * drive the work: a stop refreshes the console and the mode panel and looks for layout programs
 * not yet placed, and the end of the run ends the debugger. Saving and assembling must come before
 * planning, which works from the files' paths.
 */
#include "debugging/DebugPerspective.h"

#include "debugging/BreakpointModel.h"
#include "debugging/BreakpointsDock.h"
#include "debugging/CanonicalPaths.h"
#include "debugging/DebugConsole.h"
#include "debugging/DebugConsoleDock.h"
#include "debugging/DebugLaunch.h"
#include "debugging/DebugMargins.h"
#include "debugging/Debugger.h"
#include "debugging/DebuggerConsoleTarget.h"
#include "debugging/DescriptorTablesDock.h"
#include "debugging/DosBoxEngine.h"
#include "debugging/MarginBreakpoints.h"
#include "debugging/MemoryDock.h"
#include "debugging/PageTablesDock.h"
#include "debugging/ProgramSearch.h"
#include "debugging/RegisterRows.h"
#include "debugging/RegistersDock.h"
#include "disks/DiskLayout.h"
#include "documents/OpenDocuments.h"
#include "platform/editor/SourceEditor.h"
#include "platform/files/FileError.h"
#include "running/DosBoxRun.h"
#include "running/EmulatorPath.h"
#include "running/LayoutLaunch.h"
#include "running/OriginProbe.h"
#include "running/QemuCommand.h"
#include "running/QemuRun.h"
#include "running/RunHost.h"
#include "running/RunPerspective.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QSet>

#include <memory>
#include <stdexcept>

namespace {

// The code margin's text for a line: its address and its first bytes.
QString CodeText(const PlacedBytes& first, std::uint32_t size, const std::string& bytes) {
    // At most four bytes are shown. Five bytes EA 05 7C 00 00 at 7C00h give "7C00 EA057C00…",
    // while B8 00 10 there gives "7C00 B80010".
    constexpr std::size_t Shown = 4;
    // Four digits is a minimum width: 500h is written 0500, and 100000h keeps its six digits.
    QString text = QStringLiteral("%1 ").arg(first.linear, 4, 16, QLatin1Char('0')).toUpper();
    // Reserved space has no bytes to show, so its size stands in parentheses, in decimal: 512
    // bytes reserved at 7E00h give "7E00 (512)".
    if (first.reserved)
        return text + QStringLiteral("(%1)").arg(size);
    text += QByteArray::fromStdString(bytes.substr(0, Shown)).toHex().toUpper();
    if (size > Shown)
        text += QStringLiteral("…");
    return text;
}

// A fault's address told as the line of a program there.
std::function<QString(std::uint32_t)> PlaceIn(std::shared_ptr<const ProgramSet> programs) {
    // The function holds a share of the programs, so it can be kept and called after the launch
    // that made them has returned. An address that no line covers gives an empty string.
    return [programs](std::uint32_t linear) {
        const auto line = programs->lineAt(linear);
        if (!line)
            return QString();
        return QStringLiteral("%1 第 %2 行")
            .arg(QString::fromStdString(line->file.filename().string()))
            .arg(line->line);
    };
}

} // namespace

// Members are initialized in the order the header declares them, so `m_debugger` must stay
// declared before the console target, console and breakpoint model built on it, and the model
// before the margins.
DebugPerspective::DebugPerspective(RunHost& host, OpenDocuments& documents, RunPerspective& running,
                                   QWidget* window)
    : QObject(window), m_host(host), m_documents(documents), m_running(running), m_window(window),
      m_debugger(new Debugger(documents, this)),
      m_consoleTarget(std::make_unique<DebuggerConsoleTarget>(*m_debugger)),
      m_console(new DebugConsole(*m_consoleTarget, this)),
      m_breakpointModel(new BreakpointModel(m_debugger->breakpointList(), this)),
      m_margins(new MarginBreakpoints(documents, *m_breakpointModel, this)),
      m_modePanel(new QLabel(window)) {
    // The console tells of the stops its own commands wait for.
    connect(m_debugger, &Debugger::stateChanged, m_console, [this] {
        // A debugger that is active but not stopped is running, and the console is told nothing
        // until it stops or ends.
        if (m_debugger->isStopped())
            m_console->stopped();
        else if (!m_debugger->isActive())
            m_console->ended();
    });
    m_modePanel->setObjectName(QStringLiteral("DebugModePanel"));
    connect(m_debugger, &Debugger::stateChanged, this, &DebugPerspective::stateChanged);
    connect(m_debugger, &Debugger::stateChanged, this, [this] {
        // The mode is known only at a stop; while the machine runs, or without a session, the
        // panel is empty.
        if (!m_debugger->isStopped())
            return m_modePanel->clear();
        placeFound();
        const DebugEngine& engine = *m_debugger->engine();
        // The state at the previous stop is compared with the present one. Where there is no
        // change to tell, the panel shows the mode alone, without the separator.
        const QString change = TransitionText(engine.previousMachine(), engine.machine());
        m_modePanel->setText(ModeText(engine.machine()) +
                             (change.isEmpty() ? QString() : QStringLiteral("；") + change));
    });
    // The stub's stop and QEMU's notice of a fault that holds the machine come on two sockets,
    // in either order: a stop that has nothing to say leaves the fault told.
    connect(m_debugger, &Debugger::message, this, [this](const QString& text) {
        showStatus(m_held && text.isEmpty() ? m_heldReason : text);
    });
    // Said as soon as the edit is made, and gone when it is undone.
    connect(m_debugger, &Debugger::staleChanged, this, [this] {
        // The remembered text is passed in again so that the stale note is added to it or left
        // out, as the debugger now stands.
        showStatus(m_status);
        emit stateChanged();
    });
    // A session that failed cannot go on: the machine goes with it, and the status bar says so.
    connect(m_debugger, &Debugger::failed, this, [this](const QString& reason) {
        showStatus(reason);
        m_running.stop();
    });
    // Qt calls slots in the order they were connected: the debugger is ended here before the next
    // connection announces the change to those who read its state.
    connect(&m_running, &RunPerspective::ended, m_debugger, &Debugger::end);
    connect(&m_running, &RunPerspective::ended, this, [this] {
        m_held = false;
        emit stateChanged();
    });
    // A run's fault is told with its line: the listing is read only when there is one.
    connect(&m_running, &RunPerspective::assembled, this,
            [this](const QString& source, const QByteArray& mapText) {
                // The path is fetched now and captured by value with the source and map, since the
                // function may be called long after the assembly.
                const QString binary = m_host.assembledBinary(source);
                m_running.setPlaceOf([source, mapText, binary](std::uint32_t linear) {
                    try {
                        // Only the plan's programs are used, so no DOS debugger is named and a
                        // refusal to debug does not matter here.
                        auto plan =
                            PlanDebug(source, binary, MapFileOrigin(mapText), mapText, QString());
                        return PlaceIn(
                            std::make_shared<const ProgramSet>(std::move(plan.programs)))(linear);
                    } catch (const std::runtime_error&) {
                        // Unread, the fault is told by its address alone.
                        return QString();
                    }
                });
            });
    connect(&m_running, &RunPerspective::assembled, this, &DebugPerspective::showCode);
}

// Defined here because the header only declares `DebuggerConsoleTarget`, and a `unique_ptr` needs
// the complete type to delete it.
DebugPerspective::~DebugPerspective() = default;

// All six docks are made together, so the first pointer tells for the rest and later calls return
// at once.
void DebugPerspective::makeDocks() {
    if (m_registersDock)
        return;
    m_registersDock = new RegistersDock(m_debugger->registers(), m_window);
    m_memoryDock = new MemoryDock(m_debugger->memory(), m_window);
    m_tablesDock = new DescriptorTablesDock(m_debugger->memory(), m_window);
    m_pagesDock = new PageTablesDock(m_debugger->memory(), m_window);
    m_consoleDock = new DebugConsoleDock(*m_console, m_window);
    m_breakpointsDock = new BreakpointsDock(*m_breakpointModel, m_window);
    for (QWidget* dock : std::initializer_list<QWidget*>{m_registersDock, m_memoryDock,
                                                         m_tablesDock, m_pagesDock, m_consoleDock,
                                                         m_breakpointsDock})
        dock->hide();
    connect(m_tablesDock, &DescriptorTablesDock::lineClicked, this, &DebugPerspective::goToLine);
    // Called last, with every dock pointer set: the window can ask for the docks from inside this
    // call without making them a second time.
    if (m_docksMade)
        m_docksMade();
}

// Asking for any one dock makes all six and lets the window place them; the other dock accessors
// work the same way.
RegistersDock* DebugPerspective::registersDock() {
    makeDocks();
    return m_registersDock;
}

MemoryDock* DebugPerspective::memoryDock() {
    makeDocks();
    return m_memoryDock;
}

DescriptorTablesDock* DebugPerspective::tablesDock() {
    makeDocks();
    return m_tablesDock;
}

PageTablesDock* DebugPerspective::pagesDock() {
    makeDocks();
    return m_pagesDock;
}

DebugConsoleDock* DebugPerspective::consoleDock() {
    makeDocks();
    return m_consoleDock;
}

BreakpointsDock* DebugPerspective::breakpointsDock() {
    makeDocks();
    return m_breakpointsDock;
}

// Every way out before a machine starts is a plain return. A failed save of a changed source in a
// running session leaves that session going, because the old run is ended only after those saves.
void DebugPerspective::debug() {
    // 重新调试 starts again on the source of the session, whichever document is active, with
    // every changed file of it saved: NASM reads the files its %include lines name from disk.
    if (m_debugger->isActive()) {
        for (SourceEditor* editor : m_debugger->changedSources()) {
            if (!editor->isModified())
                continue;
            // `saveActive` works on the active document, so each changed file is activated before
            // it is saved.
            m_documents.activate(editor);
            if (!m_host.saveActive())
                return;
        }
        // The saves may have left an included file active; what follows takes the active document
        // as the program to debug.
        activateSource();
    }
    // The old run ends before its notes and unplaced programs are cleared, and before anything is
    // assembled for the new one.
    m_running.end();
    m_layoutNote.clear();
    m_unplaced.clear();
    // A source that a disk layout names is debugged in its layout's machine, as it runs there.
    if (const QString active = m_host.activeFile(); !active.isEmpty()) {
        if (!m_host.saveFiles({active}))
            return;
        // Planned twice: the first plan tells which layout and sources belong to the file so that
        // they can be saved, and the second replaces it with one made from the saved files.
        LayoutPlan layoutPlan = PlanLayoutRun(active);
        if (layoutPlan.layout) {
            if (!m_host.saveFiles(QStringList{layoutPlan.layout->file} +
                                  layoutPlan.layout->sourcesToAssemble()))
                return;
            layoutPlan = PlanLayoutRun(active);
        }
        // Checked after the second plan, so an error from either plan is caught here.
        if (!layoutPlan.error.isEmpty())
            return m_host.showLayoutError(layoutPlan.error, QFileInfo(active).absolutePath());
        if (layoutPlan.layout) {
            // Remembered for 重新调试, which activates this source again through `activateSource`.
            m_source = active;
            return debugLayout(std::move(*layoutPlan.layout));
        }
    }
    // The probe's arguments go into the assembly, and its origin and map are read only afterwards;
    // it must live across both.
    OriginProbe origin;
    const QString source = m_host.assembleActive(origin.nasmArguments());
    if (source.isEmpty())
        return;
    const QString binary = m_host.assembledBinary(source);
    // An assembled source without a binary on disk leaves nothing to load, so the launch ends
    // here.
    if (!QFileInfo(binary).isFile())
        return;
    m_source = source;
    const QString dosDebugger =
        FindEmulator({}, DosBoxDebugProgram, m_host.emulators().startupFolder);
    DebugPlan plan = PlanDebug(source, binary, origin.origin(), origin.mapText(), dosDebugger);
    // The margin is filled before the refusal is looked at: a program that cannot be debugged
    // still shows its machine code.
    showCodeOf(plan.programs);
    if (!plan.refusal.isEmpty())
        return m_host.tell(plan.refusal);
    // The plan's programs are not passed on: DOS chooses the load address, so `debugDos` has them
    // built again once that is known.
    if (plan.machine == DebugPlan::Machine::DosBox)
        return debugDos(dosDebugger, source, binary, origin.mapText());

    QemuSetup setup;
    // Held before the first instruction, the machine gives the debugger time to connect before any
    // of the program has run.
    setup.startStopped = true;
    setup.debugStub = true;
    // A fault's lookup gets its own copy, because the plan's programs are moved into the session
    // below.
    m_running.setPlaceOf(PlaceIn(std::make_shared<const ProgramSet>(plan.programs)));
    QemuRun* machine = m_running.startQemu(binary, setup);
    if (!machine)
        return;
    startSession(machine, std::move(plan.programs));
}

// Sorts the layout's assembled programs into those whose address is known before the boot, which
// are mapped at once, and those that `placeFound` must look for at later stops.
void DebugPerspective::debugLayout(DiskLayout layout) {
    QHash<QString, QByteArray> maps;
    if (!m_host.assembleSources(layout.sourcesToAssemble(), &maps))
        return;
    std::vector<LoadedProgram> programs;
    try {
        // Entries are taken by reference because each binary's path is written back into the
        // layout, which is then booted.
        for (LayoutEntry& entry : layout.entries) {
            // An entry that needs no assembly has no listing, so there are no lines to map for it.
            if (!entry.needsAssembly())
                continue;
            // Sector 0 outside a file takes the boot address even where the entry has a load
            // address of its own; for the other entries a missing `at` leaves this empty.
            entry.binary = m_host.assembledBinary(entry.source);
            // The boot sector is where the BIOS loads it; another program where the layout's
            // `at` says its loader puts it.
            const std::optional<std::uint32_t> load = !entry.isFile() && entry.sector == 0
                                                          ? std::optional(BootSectorAddress)
                                                          : entry.loadAddress;
            if (!load) {
                // Looked for in memory at each stop, once its loader has run.
                QFile binary(entry.binary);
                if (!binary.open(QIODevice::ReadOnly))
                    throw FileError(QStringLiteral("无法读取文件"), entry.binary,
                                    binary.errorString());
                // The binary's bytes are kept as the pattern to search for in memory, and the map
                // to build the line table once an address is found.
                m_unplaced.push_back(
                    {entry.written, entry.source, maps.value(entry.source), binary.readAll()});
                continue;
            }
            programs.push_back(
                {ListingMapOf(entry.source, maps.value(entry.source), *load), *load});
        }
    } catch (const std::runtime_error& error) {
        // NASM's listing or binary that could not be read, named.
        return m_host.tell(QString::fromStdString(error.what()));
    }
    // Needs the finished list, and comes before the session starts so that its first status texts
    // can carry the note.
    tellUnplaced();
    ProgramSet placed(std::move(programs));
    showCodeOf(placed);
    QemuSetup setup;
    setup.startStopped = true;
    setup.debugStub = true;
    m_running.setPlaceOf(PlaceIn(std::make_shared<const ProgramSet>(placed)));
    QemuRun* machine = m_running.bootLayout(layout, setup);
    if (!machine)
        return;
    startSession(machine, std::move(placed));
}

// Rebuilds the note from the programs still missing; when none are left it becomes empty and
// `showStatus` drops it.
void DebugPerspective::tellUnplaced() {
    QStringList names;
    for (const Unplaced& program : m_unplaced)
        names << program.written;
    m_layoutNote = names.isEmpty()
                       ? QString()
                       : QStringLiteral("%1 还没有在内存里找到（布局没有写 at）：它的行和"
                                        "断点在它被装入、找到之后才有。")
                             .arg(names.join(QStringLiteral("、")));
}

// Does nothing unless a program is missing, the machine is stopped and a QEMU session has given
// access to its memory. Each stop tries again, since a loader may have run in between.
void DebugPerspective::placeFound() {
    if (m_unplaced.empty() || !m_debugger->isStopped() || !m_guestRam)
        return;
    // Paging would put the bytes elsewhere than their linear place.
    if (m_debugger->engine()->machine().paging())
        return;
    // The view does not own the guest's bytes, so it is used only within this call, while the
    // machine stands still.
    const QByteArrayView ram = m_guestRam();
    bool found = false;
    // The loop advances by hand: a program not found is stepped over, while erasing one already
    // yields the next.
    for (auto program = m_unplaced.begin(); program != m_unplaced.end();) {
        const auto at = FindLoadedImage(ram, program->image);
        if (!at) {
            ++program;
            continue;
        }
        try {
            // The address found serves twice, to set the listing's lines at their place in memory
            // and to record where the program was loaded.
            m_debugger->placeProgram({ListingMapOf(program->source, program->map, *at), *at});
        } catch (const std::runtime_error& error) {
            m_host.showStatus(QString::fromStdString(error.what()));
        }
        program = m_unplaced.erase(program);
        found = true;
    }
    // The last status text is shown again only to bring the shortened note into the status bar.
    if (found) {
        tellUnplaced();
        showStatus(m_status);
    }
}

void DebugPerspective::followMargins(SourceEditor* editor) {
    m_margins->follow(editor);
}

// The old aim is dropped first, so a click on something else leaves `watchLabel` nothing to act
// on.
bool DebugPerspective::aimLabelWatch(SourceEditor* editor, const QPoint& at) {
    m_aimedLabel.reset();
    m_aimedFile.clear();
    for (const OpenDocuments::Document& doc : m_documents.documents())
        if (doc.editor == editor)
            m_aimedFile = doc.fileName;
    if (m_aimedFile.isEmpty())
        return false;
    // The point becomes a text position, then a line and column. The label is looked for in the
    // editor's present text, which may hold edits not yet saved.
    const long position = editor->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMPOINT,
                                                static_cast<unsigned long>(at.x()), long(at.y()));
    int line = 0;
    int column = 0;
    editor->lineIndexFromPosition(static_cast<int>(position), &line, &column);
    m_aimedLabel = DataLabelAt(editor->text(), line, column);
    return m_aimedLabel.has_value();
}

void DebugPerspective::watchLabel(Breakpoint::Access access) {
    if (!m_aimedLabel)
        return;
    // The watch keeps the label's name, file and length rather than an address, so it can be made
    // without a session.
    Breakpoint watch;
    watch.kind = Breakpoint::Kind::Watch;
    watch.file = m_aimedFile;
    watch.label = m_aimedLabel->label;
    watch.length = m_aimedLabel->length;
    watch.access = access;
    m_debugger->breakpointList().add(watch);
    // The accessor makes the docks if there are none yet, so the pointer on the next line is set.
    breakpointsDock()->show();
    m_breakpointsDock->raise();
}

// The memory sources, the held signal and the docks are set up before `begin`, so whatever the
// first stop reports finds them ready.
void DebugPerspective::startSession(QemuRun* machine, ProgramSet programs) {
    m_held = false;
    // The `QPointer` becomes null when the run is destroyed; readers then get an empty view
    // instead of reaching into a deleted object.
    m_guestRam = [run = QPointer<QemuRun>(machine)] {
        return run ? run->guestMemory() : QByteArrayView();
    };
    m_debugger->memory().setGuestRam(
        [run = QPointer<QemuRun>(machine)] { return run ? run->guestMemory() : QByteArrayView(); });
    m_debugger->setGuestRamFile(QDir(machine->folder()).filePath(GuestRamName));
    // The reason is also kept, because the debugger's own message for the same stop can arrive
    // later with empty text and would otherwise wipe it.
    connect(machine, &QemuRun::machineHeld, this, [this](const QString& reason) {
        m_held = true;
        m_heldReason = reason;
        m_host.showStatus(reason);
        emit stateChanged();
    });
    makeDocks();
    m_registersDock->show();
    m_tablesDock->show();
    m_pagesDock->show();
    m_breakpointsDock->show();
    m_memoryDock->show();
    // Where the two share a place, memory comes first; the tables are read once looked at.
    m_memoryDock->raise();
    // Each session counts its own hits; the breakpoints themselves stay.
    m_debugger->breakpointList().resetHits();
    QString error;
    // If the debugger cannot begin on the two sockets, the QEMU already started is ended before
    // the error is shown.
    if (!m_debugger->begin(machine->gdbSocketPath(), machine->monitorSocketPath(),
                           std::move(programs), &error)) {
        m_running.end();
        m_host.tell(error);
    }
}

// DOSBox has to be started before the lines can be mapped, because the load address comes from the
// running program. From there on it is the same session on another engine.
void DebugPerspective::debugDos(const QString& emulator, const QString& source,
                                const QString& binary, const QByteArray& mapText) {
    DosBoxRun* dos = m_running.startDosBox(emulator, binary, source, true);
    if (!dos)
        return;
    std::unique_ptr<DosBoxEngine> engine;
    try {
        // DOSBox takes well under a second to hold the program; the window waits that long.
        engine = std::make_unique<DosBoxEngine>(
            dos->process(), dos->folder(),
            [&](std::uint32_t loadAddress) { return DosProgramAt(source, mapText, loadAddress); });
    } catch (const std::runtime_error& error) {
        // DOSBox's (DosBoxError, naming what it did not write) or NASM's files' (FileError).
        m_running.end();
        return m_host.tell(QString::fromStdString(error.what()));
    }
    // This replaces the margin filled from the plan, so that it shows the addresses where DOS
    // really put the program.
    showCodeOf(engine->programs());
    makeDocks();
    // Only registers and memory are brought up here; the descriptor and page table docks are left
    // as they were.
    m_registersDock->show();
    m_memoryDock->show();
    m_debugger->breakpointList().resetHits();
    m_debugger->begin(std::move(engine));
}

// Paths are compared in canonical form, so a file already open under another spelling of its path
// is reused instead of opened again.
void DebugPerspective::goToLine(const SourceLine& line) {
    const QString file = QString::fromStdString(line.file.string());
    CanonicalPaths canonical;
    SourceEditor* editor = nullptr;
    for (const OpenDocuments::Document& doc : m_documents.documents())
        if (!doc.fileName.isEmpty() && canonical.of(doc.fileName) == canonical.of(file))
            editor = doc.editor;
    try {
        if (!editor)
            editor = m_documents.openFile(file);
    } catch (const std::runtime_error& error) {
        // A file that cannot be opened is told in the status bar, and the active document and
        // caret stay as they were.
        m_host.showStatus(QString::fromStdString(error.what()));
        return;
    }
    m_documents.activate(editor);
    editor->setCursorPosition(line.line - 1, 0);
    editor->ensureLineVisible(line.line - 1);
    editor->setFocus();
}

void DebugPerspective::runToCursor() {
    if (const QString reason = m_debugger->runToCursor(); !reason.isEmpty())
        showStatus(reason);
}

// The text is stored without the notes, so `m_status` can be passed back in to refresh them
// without their piling up. An empty text still shows whichever notes apply.
void DebugPerspective::showStatus(const QString& text) {
    m_status = text;
    QStringList shown;
    if (!text.isEmpty())
        shown << text;
    if (m_debugger->isStale())
        shown << QStringLiteral(
            "源文件在调试开始后改过，清单已过时：运行 > 重新调试 按改后的源文件重新开始。");
    // The note speaks of programs still to be loaded, so it is left out once the session is over.
    if (!m_layoutNote.isEmpty() && m_debugger->isActive())
        shown << m_layoutNote;
    m_host.showStatus(shown.join(QStringLiteral("  ")));
}

// If the session's source is no longer open, nothing is activated and the active document stays.
void DebugPerspective::activateSource() {
    CanonicalPaths canonical;
    const QString wanted = canonical.of(m_source);
    for (const OpenDocuments::Document& doc : m_documents.documents())
        if (!doc.fileName.isEmpty() && canonical.of(doc.fileName) == wanted)
            return m_documents.activate(doc.editor);
}

// Only the marker in the editor's margin is changed here, on the caret's line; with no active
// editor nothing happens.
void DebugPerspective::toggleBreakpoint() {
    if (SourceEditor* editor = m_documents.activeEditor()) {
        int line = 0;
        int column = 0;
        editor->getCursorPosition(&line, &column);
        DebugMargins::ToggleBreakpoint(editor, line);
    }
}

void DebugPerspective::setStopAtXchg(bool stop) {
    m_debugger->setStopAtMagic(stop);
}

// Turning it off clears every open editor at once. Turning it on shows nothing by itself: the
// margins fill at the next assembly or launch.
void DebugPerspective::setShowCode(bool shown) {
    m_showCode = shown;
    if (!shown)
        for (const OpenDocuments::Document& doc : m_documents.documents())
            DebugMargins::HideCode(doc.editor);
}

void DebugPerspective::showCode(const QString& source, const QByteArray& mapText) {
    if (!m_showCode)
        return;
    std::vector<LoadedProgram> programs;
    // The load address given here has no effect on the margin, which takes its addresses from the
    // listing's pieces.
    programs.push_back({ListingMapOf(source, mapText), 0});
    showCodeOf(ProgramSet(std::move(programs)));
}

// Gathers the pieces of each file into one entry per run of the same line, then gives every open
// document its texts or hides its margin.
void DebugPerspective::showCodeOf(const ProgramSet& programs) {
    if (!m_showCode)
        return;
    // Each line's pieces follow one another in the listing: the first gives the address.
    struct Code {
        // Points into the programs passed in, which outlive the call, so the piece need not be
        // copied.
        const PlacedBytes* first;
        std::uint32_t size;
        std::string bytes;
    };
    QHash<QString, std::vector<std::pair<int, Code>>> codeOfFile; // by canonical path
    CanonicalPaths canonical;
    for (const LoadedProgram& program : programs.programs()) {
        // A program in memory twice (a sector that copies itself) shows where it was loaded.
        QSet<QString> filled;
        // The files already filled are noted before this program adds its own: a file that an
        // earlier program filled is skipped, while this program can go on adding to files it
        // began.
        for (const auto& [file, lines] : codeOfFile.asKeyValueRange())
            filled.insert(file);
        for (const PlacedBytes& piece : program.map.pieces()) {
            const QString file = canonical.of(QString::fromStdString(piece.source.file.string()));
            if (filled.contains(file))
                continue;
            auto& lines = codeOfFile[file];
            if (!lines.empty() && lines.back().second.first->source == piece.source) {
                lines.back().second.size += piece.size;
                lines.back().second.bytes += piece.bytes;
            } else {
                lines.push_back({piece.source.line - 1, {&piece, piece.size, piece.bytes}});
            }
        }
    }
    for (const OpenDocuments::Document& doc : m_documents.documents()) {
        const auto found = codeOfFile.constFind(canonical.of(doc.fileName));
        // A document without code in these programs loses its margin, so addresses from an earlier
        // assembly do not stay beside it. One never saved has no path to match.
        if (doc.fileName.isEmpty() || found == codeOfFile.constEnd()) {
            DebugMargins::HideCode(doc.editor);
            continue;
        }
        std::vector<std::pair<int, QString>> texts;
        for (const auto& [line, code] : *found)
            texts.emplace_back(line, CodeText(*code.first, code.size, code.bytes));
        DebugMargins::ShowCode(doc.editor, texts);
    }
}
