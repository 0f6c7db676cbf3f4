#include "running/RunPerspective.h"

#include "platform/ErrorReport.h"
#include "running/DosBoxRun.h"
#include "running/EmulatorPath.h"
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

// How long a stopped emulator has to tell its end.
constexpr int EndMilliseconds = 3000;

} // namespace

RunPerspective::RunPerspective(RunHost& host, QWidget* window)
    : QObject(window), m_host(host), m_screenDock(new QDockWidget(ScreenTitle, window)),
      m_screenPanel(new ScreenView(m_screenDock)) {
    m_screenDock->setObjectName(QStringLiteral("ScreenDock"));
    m_screenPanel->setObjectName(QStringLiteral("ScreenPanel"));
    m_screenDock->setWidget(m_screenPanel);
    m_screenDock->hide();
    connect(m_screenPanel, &ScreenView::keyboardHeld, this, [this](bool held) {
        m_screenDock->setWindowTitle(held ? ScreenHeldTitle : ScreenTitle);
    });
}

RunPerspective::~RunPerspective() {
    discard();
}

void RunPerspective::discard() {
    if (m_program)
        m_program->disconnect(this);
    m_telling = false;
    m_page = nullptr;
    m_program.reset();
}

void RunPerspective::run() {
    end();
    OriginProbe origin;
    const QString source = m_host.assembleActive(origin.nasmArguments());
    if (source.isEmpty())
        return;
    emit assembled(source, origin.mapText());
    const QString binary = m_host.assembledBinary(source);
    if (!QFileInfo(binary).isFile())
        return;
    QByteArray firstSector;
    if (QFile program(binary); program.open(QIODevice::ReadOnly))
        firstSector = program.read(512);
    const RunPlan plan = PlanRun(binary, origin.origin(), firstSector);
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
    auto dos = std::make_unique<DosBoxRun>();
    QString error;
    if (!dos->start(dosbox, binary, QFileInfo(source).absolutePath(), &error))
        return m_host.tell(error);
    adopt(std::move(dos));
}

QemuRun* RunPerspective::startQemu(const QString& binary, const QemuSetup& setup) {
    const EmulatorSettings settings = m_host.emulators();
    const QString qemu = FindEmulator(settings.qemu, QemuProgram, settings.startupFolder);
    if (qemu.isEmpty()) {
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
    connect(m_screenPanel, &ScreenView::keysTyped, machine.get(), &QemuRun::sendKeys);
    QString error;
    if (!machine->start(qemu, binary, setup, &error)) {
        m_host.tell(error);
        return nullptr;
    }
    m_screenDock->show();
    QemuRun* started = machine.get();
    adopt(std::move(machine));
    return started;
}

void RunPerspective::adopt(std::unique_ptr<ProgramRun> run) {
    m_host.runBegins();
    m_telling = true;
    connect(run.get(), &ProgramRun::output, this,
            [this](const QByteArray& bytes) { m_host.runOutput(bytes); });
    connect(run.get(), &ProgramRun::ended, this, [this](const QString& line) {
        RunCommand(m_screenDock->window(), QStringLiteral("结束运行"),
                   [this, line] { onEnded(line); });
    });
    m_program = std::move(run);
    m_page = m_host.activePage();
    emit stateChanged();
}

void RunPerspective::onEnded(const QString& closingLine) {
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

void RunPerspective::end() {
    if (!m_program)
        return;
    if (m_program->isRunning()) {
        m_program->stop();
        // The end arrives through the event loop; it is told before anything else starts.
        const QDeadlineTimer deadline(EndMilliseconds);
        while (m_telling && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 50);
    }
    onEnded(QString());
    m_program.reset();
}

void RunPerspective::endIfFrom(const QWidget* page) {
    if (page && page == m_page)
        end();
}
