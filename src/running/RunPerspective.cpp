/*
 * Takes the active source from saving and assembling to a program in QEMU or DOSBox, held one at a
 * time in m_program. run() retires the program before, then takes either the disk of a layout or
 * the single binary. Each path builds a run object, starts it, and hands it to adopt() only once
 * the start has succeeded; adopt() ties its output and end to the host. m_telling is true from
 * adopt() until onEnded(), and both isRunning() and the wait in retire() go by it.
 */
#include "running/RunPerspective.h"

#include "disks/DiskImage.h"
#include "disks/DiskImageView.h"
#include "platform/ErrorReport.h"
#include "running/DosBoxRun.h"
#include "running/EmulatorPath.h"
#include "running/LayoutLaunch.h"
#include "running/QemuRun.h"
#include "running/RunHost.h"
#include "running/RunLaunch.h"
#include "running/ScreenView.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>

namespace {

const QString ScreenTitle = QStringLiteral("屏幕");
const QString ScreenHeldTitle = QStringLiteral("屏幕（键盘输入到程序）");

const QString KeysKeptNote = QStringLiteral("程序已暂停：按键将在它继续运行时送到程序。");

// How long a stopped emulator has to tell its end.
constexpr int EndMilliseconds = 3000;

} // namespace

RunPerspective::RunPerspective(RunHost& host, QWidget* window)
    : QObject(window), m_host(host), m_window(window) {}

void RunPerspective::makeDocks() {
    // This one pointer stands for all four, which are set together. It is set before m_docksMade
    // runs, so that callback can ask for screenDock() or diskDock() without making them again.
    if (m_screenDock)
        return;
    m_screenDock = new QDockWidget(ScreenTitle, m_window);
    m_screenPanel = new ScreenView(m_screenDock);
    m_diskDock = new QDockWidget(QStringLiteral("磁盘映像"), m_window);
    m_diskView = new DiskImageView(m_diskDock);
    m_screenDock->setObjectName(QStringLiteral("ScreenDock"));
    m_screenPanel->setObjectName(QStringLiteral("ScreenPanel"));
    m_screenDock->setWidget(m_screenPanel);
    m_screenDock->hide();
    m_diskDock->setObjectName(QStringLiteral("DiskImageDock"));
    m_diskView->setObjectName(QStringLiteral("DiskImageView"));
    m_diskDock->setWidget(m_diskView);
    m_diskDock->hide();
    connect(m_screenPanel, &ScreenView::keyboardHeld, this, [this](bool held) {
        m_screenDock->setWindowTitle(held ? ScreenHeldTitle : ScreenTitle);
    });
    if (m_docksMade)
        m_docksMade();
}

QDockWidget* RunPerspective::screenDock() {
    makeDocks();
    return m_screenDock;
}

QDockWidget* RunPerspective::diskDock() {
    makeDocks();
    return m_diskDock;
}

DiskImageView* RunPerspective::diskView() {
    makeDocks();
    return m_diskView;
}

ScreenView* RunPerspective::screenPanel() {
    makeDocks();
    return m_screenPanel;
}

RunPerspective::~RunPerspective() {
    discard();
}

void RunPerspective::discard() {
    // Disconnected first, so that nothing the run emits while it is destroyed reaches onEnded().
    // No ended() or stateChanged() goes out on this way.
    if (m_program)
        m_program->disconnect(this);
    m_telling = false;
    m_page = nullptr;
    m_program.reset();
}

void RunPerspective::run() {
    // The program before is ended now and destroyed as this returns, once the next has started:
    // removing its folder, the guest's RAM among it, takes longer than all else that 运行 does
    // of its own before QEMU starts.
    const std::unique_ptr<ProgramRun> previous = retire();
    // A document never saved has no file a layout could name, so it goes straight to the single
    // binary below.
    if (const QString active = m_host.activeFile(); !active.isEmpty()) {
        // The layout is read as it stands on disk: the active document first.
        if (!m_host.saveFiles({active}))
            return;
        // Planned twice when a layout is found: this first plan tells which files to save, the
        // second reads them as saved. An error from either one is caught below.
        LayoutPlan plan = PlanLayoutRun(active);
        if (plan.layout) {
            if (!m_host.saveFiles(QStringList{plan.layout->file} +
                                  plan.layout->sourcesToAssemble()))
                return;
            // The layout's own document may have been saved just now.
            plan = PlanLayoutRun(active);
        }
        if (!plan.error.isEmpty())
            return m_host.showLayoutError(plan.error, QFileInfo(active).absolutePath());
        // With neither error nor layout the source is run on its own.
        if (plan.layout)
            return runLayout(std::move(*plan.layout));
    }
    // The probe adds its arguments to NASM's and gives the map back afterwards, so mapText() has
    // to wait until assembleActive() has returned.
    OriginProbe origin;
    const QString source = m_host.assembleActive(origin.nasmArguments());
    if (source.isEmpty())
        return;
    const QByteArray map = origin.mapText();
    // Sent before the checks below, so listeners get the map even when the binary is absent or the
    // user answers no.
    emit assembled(source, map);
    const QString binary = m_host.assembledBinary(source);
    if (!QFileInfo(binary).isFile())
        return;
    // Stays empty when the file cannot be opened, and is shorter than 512 bytes when the program
    // is.
    QByteArray firstSector;
    if (QFile program(binary); program.open(QIODevice::ReadOnly))
        firstSector = program.read(512);
    const RunPlan plan = PlanRun(binary, MapFileOrigin(map), firstSector);
    if (!plan.question.isEmpty() && !m_host.ask(plan.question))
        return;

    if (plan.engine != RunEngine::DosProgram) {
        startQemu(binary, {});
        return;
    }
    const EmulatorSettings settings = m_host.emulators();
    const QString dosbox = FindEmulator(settings.dosBox, DosBoxProgram, settings.startupFolder);
    if (dosbox.isEmpty())
        return m_host.tell(MissingEmulatorText(settings.dosBox, DosBoxProgram, DosBoxPackage));
    startDosBox(dosbox, binary, source, false);
}

// A run that fails to start is destroyed here and never reaches m_program, so program() still
// gives what it gave before.
DosBoxRun* RunPerspective::startDosBox(const QString& emulator, const QString& binary,
                                       const QString& source, bool debugged) {
    auto dos = std::make_unique<DosBoxRun>();
    QString error;
    if (!dos->start(emulator, binary, QFileInfo(source).absolutePath(), &error, debugged)) {
        m_host.tell(error);
        return nullptr;
    }
    // Taken before the move empties dos. The object then belongs to m_program, and the pointer is
    // good only as long as it stays there.
    DosBoxRun* started = dos.get();
    adopt(std::move(dos));
    return started;
}

// The layout comes by value because the binaries are filled in here; entries that need no assembly
// keep what they have.
void RunPerspective::runLayout(DiskLayout layout) {
    if (!m_host.assembleSources(layout.sourcesToAssemble()))
        return;
    for (LayoutEntry& entry : layout.entries)
        if (entry.needsAssembly())
            entry.binary = m_host.assembledBinary(entry.source);
    bootLayout(layout, {});
}

QemuRun* RunPerspective::bootLayout(const DiskLayout& layout, QemuSetup setup) {
    QString qemu;
    std::unique_ptr<QemuRun> machine = prepareQemu(&qemu);
    if (!machine)
        return nullptr;
    // Whatever the caller set is overwritten: the layout alone decides whether its disk is a hard
    // disk.
    setup.hardDisk = layout.kind == DiskKind::Hard;
    QList<Placement> placements;
    QString built;
    // Fills placements and built by reference, so it must be called before startImage() returns;
    // showImage() below reads both.
    const auto write = [&](const QString& image) {
        placements = BuildDiskImage(layout, image);
        built = image;
        ExportLayoutImage(layout, image);
    };
    QString error;
    // What keeps a layout's disk from being built names the layout's line: it goes where
    // NASM's messages go.
    if (!machine->startImage(qemu, write, setup, &error)) {
        m_host.showLayoutError(error, QFileInfo(layout.file).absolutePath());
        return nullptr;
    }
    // Reached only after a successful start, so a failed one leaves the earlier disk in view.
    diskView()->showImage(built, layout.sectors(), placements);
    return adoptQemu(std::move(machine));
}

std::unique_ptr<QemuRun> RunPerspective::prepareQemu(QString* emulator) {
    const EmulatorSettings settings = m_host.emulators();
    *emulator = FindEmulator(settings.qemu, QemuProgram, settings.startupFolder);
    if (emulator->isEmpty()) {
        m_host.tell(MissingEmulatorText(settings.qemu, QemuProgram, QemuPackage));
        return nullptr;
    }
    auto machine = std::make_unique<QemuRun>();
    machine->setPlaceOf(m_placeOf);
    connect(machine.get(), &QemuRun::screenChanged, this, [this, view = machine.get()] {
        if (view->textScreen())
            m_screenPanel->showText(*view->textScreen());
        else
            m_screenPanel->showPicture(view->graphicsScreen());
    });
    // screenPanel() makes the docks if they are not there yet. The lambda above uses m_screenPanel
    // without a test and relies on this having happened before the machine starts.
    connect(screenPanel(), &ScreenView::guestKeys, machine.get(), &QemuRun::sendKeys);
    connect(machine.get(), &QemuRun::keysKept, this, [this] { m_host.showStatus(KeysKeptNote); });
    connect(machine.get(), &QemuRun::keysRefused, this, [this](const QString& reason) {
        m_host.showStatus(QStringLiteral("QEMU 没有接受按键：%1").arg(reason));
    });
    return machine;
}

QemuRun* RunPerspective::adoptQemu(std::unique_ptr<QemuRun> machine) {
    screenDock()->show();
    QemuRun* started = machine.get();
    adopt(std::move(machine));
    return started;
}

QemuRun* RunPerspective::startQemu(const QString& binary, const QemuSetup& setup) {
    QString qemu;
    std::unique_ptr<QemuRun> machine = prepareQemu(&qemu);
    if (!machine)
        return nullptr;
    QString error;
    if (!machine->start(qemu, binary, setup, &error)) {
        m_host.tell(error);
        return nullptr;
    }
    return adoptQemu(std::move(machine));
}

// Expects a run that has already started. The order counts: the panel and status are cleared and
// the host told of the beginning before output is connected, so no line can come ahead of
// runBegins().
void RunPerspective::adopt(std::unique_ptr<ProgramRun> run) {
    // Nothing of the program before stays in view: its screen, a debugger's stop in the status.
    if (m_screenPanel)
        m_screenPanel->clear();
    m_host.showStatus(QString());
    m_host.runBegins();
    m_telling = true;
    connect(run.get(), &ProgramRun::output, this,
            [this](const QByteArray& bytes) { m_host.runOutput(bytes); });
    connect(run.get(), &ProgramRun::ended, this, [this](const QString& line) {
        RunCommand(m_window, QStringLiteral("结束运行"),
                   [this, line] { onEnded(line); });
    });
    // Destroys whatever m_program still held; run() has emptied it through retire() by then.
    m_program = std::move(run);
    m_page = m_host.activePage();
    // Last, so that listeners already see the new program() and isRunning().
    emit stateChanged();
}

// Comes from the run's ended signal and again from retire(). m_telling lets the closing line
// through only once, while the two signals go out on each call. m_program is kept, so program()
// still gives the ended run.
void RunPerspective::onEnded(const QString& closingLine) {
    // The keys the panel held go back to the text, where the window's shortcuts work again.
    if (m_screenPanel && m_screenPanel->hasFocus())
        m_host.focusActiveEditor();
    // Listeners still find isRunning() true here; it is false by the time stateChanged() goes out.
    emit ended();
    if (m_telling)
        m_host.runEnded(closingLine);
    m_telling = false;
    m_page = nullptr;
    emit stateChanged();
}

void RunPerspective::stop() {
    if (m_program)
        m_program->stop();
}

// The returned run is dropped, so it is destroyed here, unlike in run(), which holds on to it.
void RunPerspective::end() {
    retire();
}

std::unique_ptr<ProgramRun> RunPerspective::retire() {
    if (!m_program)
        return nullptr;
    if (m_program->isRunning()) {
        m_program->stop();
        // The end arrives through the event loop; it is told before anything else starts.
        const QDeadlineTimer deadline(EndMilliseconds);
        // onEnded() clears m_telling from inside processEvents(). User input is left out so that
        // no click or key can start another command during the wait, which lasts about 3000 ms at
        // most.
        while (m_telling && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 50);
    }
    // If the end arrived in time, the host is told nothing more. If the wait ran out, this tells
    // it with an empty closing line.
    onEnded(QString());
    // Its end is told: whatever it says from now on would be taken for the next program's.
    m_program->disconnect(this);
    // The move leaves m_program null, so program() gives nullptr until the next adopt().
    return std::move(m_program);
}

void RunPerspective::endIfFrom(const QWidget* page) {
    // m_page is null once the program has ended, so without the first test a null page would match
    // it.
    if (page && page == m_page)
        end();
}
