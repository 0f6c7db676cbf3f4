#pragma once

#include "platform/ProcessGroup.h"
#include "running/BoundedLog.h"
#include "running/GuestKeyboard.h"
#include "running/ProgramRun.h"
#include "running/QemuCommand.h"
#include "running/RunFolder.h"
#include "running/TextScreen.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTimer>

#include <functional>
#include <optional>

class QmpClient;

// A boot image running in QEMU. The run owns a private folder (RunFolder) that holds the floppy
// image and every socket and file QEMU talks through; QEMU leads a process group of its own and
// ends with the program (ProcessGroup).
// While it runs, the screen is read about ten times a second (and at once whenever the machine
// stops) and signalled when it changed. Destroying the run ends QEMU and removes the folder.
//
// For a debugger: start with QemuSetup::startStopped and debugStub, connect to gdbSocketPath(),
// and use qmp() for anything else of the machine's; guestMemory() is its RAM, read-only.
//
// A machine that resets (a triple fault, or the program's own reset) ends the run, its closing
// line telling the exceptions that led there from QEMU's log; under the debug stub it is held
// paused instead (machineHeld), and the run's closing line tells the same when it ends.
class QemuRun : public ProgramRun {
    Q_OBJECT
public:
    // The source line at a linear address ("guard.asm 第 27 行"), empty outside the programs.
    using PlaceOf = std::function<QString(std::uint32_t linear)>;

    explicit QemuRun(QObject* parent = nullptr);
    ~QemuRun() override;

    // How a fault's address is told; before start.
    void setPlaceOf(PlaceOf placeOf) { m_placeOf = std::move(placeOf); }

    // Copies programFile into a floppy image and boots it with the QEMU executable emulator.
    // setup's folder and image are filled in here. False, with the reason, when the folder or
    // the image cannot be made or QEMU cannot be started; QEMU failing later ends the run with
    // its own text.
    bool start(const QString& emulator, const QString& programFile, QemuSetup setup,
               QString* error);
    // Boots the image that writeImage writes at the path it is given, in the private folder
    // (it throws a std::exception with the reason when it cannot). setup's folder and image
    // are filled in here.
    bool startImage(const QString& emulator,
                    const std::function<void(const QString& image)>& writeImage, QemuSetup setup,
                    QString* error);

    void stop() override;
    bool isRunning() const override;

    // The private folder, and the debug stub's socket in it (there only with debugStub).
    QString folder() const { return m_folder.path(); }
    QString gdbSocketPath() const { return m_folder.filePath(GdbSocketName); }
    QString monitorSocketPath() const { return m_folder.filePath(MonitorSocketName); }
    qint64 processId() const { return m_process.processId(); }
    QmpClient* qmp() const { return m_qmp; }
    // The byte the program wrote to its status port, once the run has seen it.
    std::optional<int> status() const { return m_status; }
    // The guest's RAM from address 0, read-only; empty until QEMU has made its file. Display
    // memory (A0000h–BFFFFh) is the video card's, not in it.
    QByteArrayView guestMemory() const;

    // The last screen read: a text screen, or in graphics modes the picture.
    const std::optional<TextScreen>& textScreen() const { return m_text; }
    const QImage& graphicsScreen() const { return m_image; }

    // Reads the screen now (at most one read is under way at a time).
    void refreshScreen();
    // Puts the keys down and up in the guest's keyboard, in order. QEMU takes no keys while
    // the machine is stopped: those are kept and go in when it runs on.
    void sendKeys(const QList<GuestKeyEvent>& events);

signals:
    // The screen changed: read textScreen() or graphicsScreen().
    void screenChanged();
    // QMP is connected; the machine can be controlled.
    void controlReady();
    // The machine stopped (a breakpoint, a QMP "stop") or went on.
    void machineStopped();
    void machineResumed();
    // Keys typed while the machine is stopped were kept back; once per stop.
    void keysKept();
    // QEMU refused keys for a reason of its own while the machine ran: they are gone.
    void keysRefused(const QString& reason);
    // Under the debug stub, the machine reset or shut down and is held paused as it was: why.
    void machineHeld(const QString& reason);

private:
    void onControlReady();
    void onFinished();
    void checkStatus();
    // The byte the program wrote to its status port, if it wrote one.
    std::optional<int> readStatus() const;
    void readTextScreen(const VideoState& video);
    void readGraphicsScreen();
    QString closingLine() const;
    void sendWaitingKeys();
    void noteKeysKept();
    // What the guest's reset or shutdown came from, the log read to its end.
    QString endingOfMachine(const QString& reason);
    void mapGuestRam() const;

    RunFolder m_folder;
    QProcess m_process;
    ProcessGroup m_group;
    QmpClient* m_qmp;
    // Mapped when first asked for (guestMemory() is const for its readers).
    mutable QFile m_ram;
    mutable uchar* m_memory = nullptr;
    QTimer m_refresh;
    bool m_reading = false;
    bool m_stopped = false;
    std::optional<int> m_status;
    QByteArray m_errors;
    std::optional<BoundedLog> m_log;
    PlaceOf m_placeOf;
    bool m_debugStub = false;
    QString m_ending; // why the machine reset or shut down, when it did
    std::optional<TextScreen> m_text;
    QImage m_image;
    // The machine is stopped: as QEMU last said, or held before the first instruction.
    bool m_paused = false;
    QList<GuestKeyEvent> m_waitingKeys;
    bool m_sendingKeys = false;
    bool m_toldKept = false;
};
