#include "running/QemuRun.h"

#include "running/BootImage.h"
#include "running/FaultLog.h"
#include "running/QmpClient.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <utility>

namespace {

// How often the screen is read while the machine runs.
constexpr int RefreshMilliseconds = 100;
// How long QEMU has to open its QMP socket after it started.
constexpr int ConnectMilliseconds = 10000;

const QString ImageName = QStringLiteral("disk.img");
const QString ScreenName = QStringLiteral("screen");
const QString PictureName = QStringLiteral("screen.ppm");

// The BIOS data area: where it lies in the guest's RAM and how much of it is read.
constexpr qsizetype BiosDataAddress = 0x400;
// Must reach past offset 0x84, the row count: VideoStateFromBiosData returns a default state for a
// shorter view.
constexpr qsizetype BiosDataBytes = 0x100;

} // namespace

QemuRun::QemuRun(QObject* parent)
    : ProgramRun(parent), m_folder(MachineFolderPrefix), m_qmp(new QmpClient(this)) {
    m_refresh.setInterval(RefreshMilliseconds);
    connect(&m_refresh, &QTimer::timeout, this, [this] {
        checkStatus();
        refreshScreen();
        if (m_log)
            m_log->follow();
    });
    connect(m_qmp, &QmpClient::ready, this, &QemuRun::onControlReady);
    connect(m_qmp, &QmpClient::event, this, [this](const QString& name, const QJsonObject& data) {
        // QEMU's own quit (after the status byte, or 停止) shuts down too, with another reason.
        if (name == QLatin1String("SHUTDOWN")) {
            const QString reason = data.value(QStringLiteral("reason")).toString();
            if (reason.startsWith(QLatin1String("guest-"))) {
                m_ending = endingOfMachine(reason);
                if (m_debugStub)
                    emit machineHeld(m_ending);
            }
        } else if (name == QLatin1String("STOP")) {
            m_paused = true;
            m_toldKept = false;
            refreshScreen();
            emit machineStopped();
        } else if (name == QLatin1String("RESUME")) {
            m_paused = false;
            sendWaitingKeys();
            emit machineResumed();
        }
    });
    connect(&m_process, &QProcess::readyReadStandardOutput, this,
            [this] { emit output(m_process.readAllStandardOutput()); });
    connect(&m_process, &QProcess::readyReadStandardError, this,
            [this] { keepErrors(m_errors, m_process.readAllStandardError()); });
    connect(&m_process, &QProcess::finished, this, &QemuRun::onFinished);
}

QemuRun::~QemuRun() {
    // Waiting below can deliver finished, and onFinished must not emit signals from a run that is
    // being destroyed. The folder is the first member declared and so the last one removed, after
    // the process and the RAM file are done with it.
    disconnect(&m_process, nullptr, this, nullptr);
    m_group.end();
    m_process.waitForFinished(1000);
    if (m_memory)
        m_ram.unmap(m_memory);
}

bool QemuRun::start(const QString& emulator, const QString& programFile, QemuSetup setup,
                    QString* error) {
    return startImage(
        emulator, [&programFile](const QString& image) { WriteFloppyImage(programFile, image); },
        std::move(setup), error);
}

bool QemuRun::startImage(const QString& emulator,
                         const std::function<void(const QString& image)>& writeImage,
                         QemuSetup setup, QString* error) {
    if (!m_folder.isValid()) {
        *error = QStringLiteral("无法创建临时文件夹：%1").arg(m_folder.errorString());
        return false;
    }
    m_paused = setup.startStopped;
    setup.folder = m_folder.path();
    setup.image = m_folder.filePath(ImageName);
    try {
        writeImage(setup.image);
    } catch (const std::exception& failure) {
        *error = QString::fromStdString(failure.what());
        return false;
    }
    m_debugStub = setup.debugStub;
    m_log.emplace(m_folder.filePath(QemuLogName));
    m_process.setProgram(emulator);
    m_process.setArguments(QemuArguments(setup));
    m_process.setWorkingDirectory(m_folder.path());
    m_process.setStandardInputFile(QProcess::nullDevice());
    ProcessGroup::prepare(m_process);
    m_process.start(QIODevice::ReadOnly);
    if (!m_process.waitForStarted(-1)) {
        *error = QStringLiteral("无法启动 %1：%2").arg(emulator, m_process.errorString());
        return false;
    }
    m_group.adopt(m_process.processId());
    m_qmp->connectTo(m_folder.filePath(QmpSocketName), ConnectMilliseconds);
    return true;
}

void QemuRun::mapGuestRam() const {
    if (m_memory)
        return;
    if (!m_ram.isOpen())
        m_ram.setFileName(m_folder.filePath(GuestRamName));
    // QEMU makes the file and then gives it the RAM's size: a page mapped beyond its end would
    // fault on the first read.
    if (QFileInfo(m_ram.fileName()).size() < GuestRamBytes)
        return;
    if (m_ram.isOpen() || m_ram.open(QIODevice::ReadOnly))
        m_memory = m_ram.map(0, GuestRamBytes);
}

void QemuRun::onControlReady() {
    mapGuestRam();
    m_refresh.start();
    refreshScreen();
    // A debugger may have let the machine run before QMP was connected, when no RESUME
    // reached it: the machine's state is asked for once; its events keep it from then on.
    m_qmp->send(QStringLiteral("query-status"), {},
                [this](const QJsonValue& result, const QJsonObject& error) {
                    if (!error.isEmpty())
                        return;
                    m_paused = !result.toObject().value(QStringLiteral("running")).toBool();
                    sendWaitingKeys();
                });
    emit controlReady();
}

QByteArrayView QemuRun::guestMemory() const {
    // A debugger's first stop may come before QMP is ready: the file is there by then.
    mapGuestRam();
    if (!m_memory)
        return {};
    return QByteArrayView(reinterpret_cast<const char*>(m_memory), GuestRamBytes);
}

bool QemuRun::isRunning() const {
    return m_process.state() != QProcess::NotRunning;
}

void QemuRun::stop() {
    if (!isRunning())
        return;
    // A program that has written its status has ended by itself, and QEMU is on its way out: a
    // stop that comes now (the debugger losing the stub as QEMU quits) is not the user's.
    if (!m_status)
        m_status = readStatus();
    m_stopped = !m_status;
    m_group.end();
}

void QemuRun::sendKeys(const QList<GuestKeyEvent>& events) {
    m_waitingKeys += events;
    if (m_paused)
        noteKeysKept();
    sendWaitingKeys();
}

void QemuRun::noteKeysKept() {
    if (m_toldKept)
        return;
    m_toldKept = true;
    emit keysKept();
}

// One batch at a time, so that keys kept back go in before any typed after them. QEMU refuses
// a batch as a whole while the machine is stopped (a breakpoint, a step that ended between the
// RESUME and the keys); the refusal, not a guess at the machine's state, decides what is kept.
void QemuRun::sendWaitingKeys() {
    if (m_sendingKeys || m_waitingKeys.isEmpty() || !m_qmp->isReady() || m_paused)
        return;
    QList<GuestKeyEvent> batch = std::exchange(m_waitingKeys, {});
    QJsonArray events;
    for (const GuestKeyEvent& key : batch) {
        const QJsonObject name{{QStringLiteral("type"), QStringLiteral("qcode")},
                               {QStringLiteral("data"), key.code}};
        events.append(
            QJsonObject{{QStringLiteral("type"), QStringLiteral("key")},
                        {QStringLiteral("data"), QJsonObject{{QStringLiteral("down"), key.down},
                                                             {QStringLiteral("key"), name}}}});
    }
    m_sendingKeys = true;
    m_qmp->send(QStringLiteral("input-send-event"), {{QStringLiteral("events"), events}},
                [this, batch = std::move(batch)](const QJsonValue&, const QJsonObject& error) {
                    m_sendingKeys = false;
                    if (error.isEmpty())
                        return sendWaitingKeys();
                    if (!isRunning())
                        return;
                    // QEMU tells of a stop before it refuses the keys for it.
                    if (!m_paused)
                        return emit keysRefused(error.value(QStringLiteral("desc")).toString());
                    m_waitingKeys = batch + m_waitingKeys;
                });
}

// The program's status byte ends the run. QEMU goes on meanwhile, so the machine is stopped
// first and its screen read once more: the last thing the program showed stays in the panel.
void QemuRun::checkStatus() {
    // Once a status is known this does nothing more, so the closing commands are sent a single
    // time.
    if (m_status || !isRunning())
        return;
    m_status = readStatus();
    if (!m_status)
        return;
    m_refresh.stop();
    m_qmp->send(QStringLiteral("stop"));
    // A read begun before the stop may still be unanswered. Clearing the flag lets one more
    // through, queued behind the stop and ahead of the quit.
    m_reading = false;
    refreshScreen();
    m_qmp->send(QStringLiteral("quit"));
}

void QemuRun::refreshScreen() {
    if (m_reading || !m_memory || !m_qmp->isReady())
        return;
    // The mode is looked up for each read, as the program may switch at any moment: mode 3 is read
    // as text, mode 13h as a picture.
    const VideoState video =
        VideoStateFromBiosData(guestMemory().sliced(BiosDataAddress, BiosDataBytes));
    m_reading = true;
    if (video.text)
        readTextScreen(video);
    else
        readGraphicsScreen();
}

// Display memory is not in the mapped RAM, so QEMU has to save it to a file. 80 by 25 cells of two
// bytes make 4000 bytes. The callback keeps its own copy of video, because the cells must be read
// with the layout they were asked for.
void QemuRun::readTextScreen(const VideoState& video) {
    const QString file = m_folder.filePath(ScreenName);
    m_qmp->send(QStringLiteral("pmemsave"),
                {{QStringLiteral("val"), qint64{video.address}},
                 {QStringLiteral("size"), qint64{video.bytes()}},
                 {QStringLiteral("filename"), file}},
                [this, video, file](const QJsonValue&, const QJsonObject& error) {
                    // Cleared before anything can return, or one failed read would end all later
                    // ones.
                    m_reading = false;
                    if (!error.isEmpty())
                        return;
                    QFile cells(file);
                    if (!cells.open(QIODevice::ReadOnly))
                        return;
                    TextScreen screen(video, cells.readAll());
                    // An empty m_text equals no screen, so the first text screen, or the first
                    // after a picture, is signalled.
                    if (m_text == screen)
                        return;
                    m_text = std::move(screen);
                    // Only one of m_text and m_image holds the current screen; the other is
                    // emptied.
                    m_image = QImage();
                    emit screenChanged();
                });
}

void QemuRun::readGraphicsScreen() {
    const QString file = m_folder.filePath(PictureName);
    m_qmp->send(
        QStringLiteral("screendump"),
        {{QStringLiteral("filename"), file}, {QStringLiteral("format"), QStringLiteral("ppm")}},
        [this, file](const QJsonValue&, const QJsonObject& error) {
            m_reading = false;
            if (!error.isEmpty())
                return;
            QImage picture(file, "PPM");
            // A picture equal to the last one still counts as a change when a text screen was
            // shown in between.
            if (picture.isNull() || (!m_text && picture == m_image))
                return;
            m_image = std::move(picture);
            m_text.reset();
            emit screenChanged();
        });
}

std::optional<int> QemuRun::readStatus() const {
    QFile status(m_folder.filePath(StatusFileName));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray byte = status.read(1);
    if (byte.isEmpty())
        return std::nullopt;
    // Through unsigned char, so that byte FFh gives 255 and not -1.
    return static_cast<unsigned char>(byte[0]);
}

void QemuRun::onFinished() {
    m_refresh.stop();
    m_group.forgetIfGone();
    if (!m_status)
        m_status = readStatus();
    // QEMU may be gone before its word of the reset was read: the log tells of a triple fault.
    if (m_ending.isEmpty() && !m_stopped && !m_status && m_log) {
        m_log->follow();
        if (const auto fault = FaultOfLog(m_log->tail()))
            m_ending = FaultText(*fault, m_placeOf);
    }
    emit output(m_process.readAllStandardOutput());
    emit ended(closingLine());
}

QString QemuRun::endingOfMachine(const QString& reason) {
    if (m_log)
        m_log->follow();
    if (const auto fault = m_log ? FaultOfLog(m_log->tail()) : std::nullopt)
        return FaultText(*fault, m_placeOf);
    if (reason == QLatin1String("guest-reset"))
        return QStringLiteral("程序让机器复位，机器已停止。");
    return QStringLiteral("程序关闭了机器。");
}

QString QemuRun::closingLine() const {
    // How the machine ended says more than the 停止 that followed while it was held.
    if (!m_ending.isEmpty())
        return m_ending;
    if (m_stopped)
        return QStringLiteral("已停止。");
    if (m_status)
        return QStringLiteral("程序结束，退出码 %1。").arg(*m_status);
    const QString errors = QString::fromLocal8Bit(m_errors).trimmed();
    if (m_process.exitStatus() == QProcess::CrashExit)
        return QStringLiteral("QEMU 被信号 %1 终止。%2").arg(m_process.exitCode()).arg(errors);
    if (m_process.exitCode() != 0 || !errors.isEmpty())
        return QStringLiteral("QEMU 出错（退出码 %1）：%2").arg(m_process.exitCode()).arg(errors);
    return QStringLiteral("程序结束。");
}
