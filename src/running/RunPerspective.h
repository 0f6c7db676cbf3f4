#pragma once

#include "running/QemuCommand.h"

#include <QKeySequence>
#include <QList>
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>

struct DiskLayout;
class DiskImageView;
class DosBoxRun;
class ProgramRun;
class QDockWidget;
class QemuRun;
class QWidget;
class RunHost;
class ScreenView;

// Running the active source: the machine its origin calls for (QEMU or DOSBox), or the disk of
// the layout it belongs to (PlanLayoutRun), the 屏幕 dock with the screen and the keyboard, and
// the one program that runs, from the window's page it was assembled from. The window places the
// docks and the menu items and hands their commands on.
class RunPerspective : public QObject {
    Q_OBJECT
public:
    // The host and the window must outlive this. The docks are made when first asked for, as the
    // window's children, hidden: a start that runs nothing never pays for them.
    RunPerspective(RunHost& host, QWidget* window);
    ~RunPerspective() override;

    // Called once the docks are made, before they are handed out: the window places them.
    void setDocksMade(std::function<void()> made) { m_docksMade = std::move(made); }
    QDockWidget* screenDock();
    // 磁盘映像: the disk the last layout's run built.
    QDockWidget* diskDock();
    DiskImageView* diskView();
    ScreenView* screenPanel();
    // The program running now, or the last one, which has ended; nullptr before the first.
    ProgramRun* program() const { return m_program.get(); }
    // A program runs: its end has not been told yet.
    bool isRunning() const { return m_telling; }

    // 运行: assembles the active source and runs it; for a disk layout, or a source one layout
    // names, assembles every source of the layout, builds its disk in the run's private folder
    // and boots it.
    void run();
    // 停止: ends the running program; its end is told as it comes.
    void stop();
    // Ends the running program, if any, and waits (bounded) for its end to be told.
    void end();
    // Ends the program without telling its end: the window it would be told in is going.
    void discard();
    // Ends the program if it was assembled from this page.
    void endIfFrom(const QWidget* page);
    // QEMU for the binary with its screen in the panel, then the program that runs; nullptr
    // (told) when it cannot start.
    QemuRun* startQemu(const QString& binary, const QemuSetup& setup);
    // QEMU booting the disk of a layout whose sources are assembled (their binaries filled
    // in), the disk built in the run's folder; nullptr when it cannot start (the layout's error
    // in the output panel, or told).
    QemuRun* bootLayout(const DiskLayout& layout, QemuSetup setup);
    // The DOSBox executable emulator for the binary assembled from source, whose folder is
    // drive C:, under its debugger when debugged; then the program that runs; nullptr (told)
    // when it cannot start.
    DosBoxRun* startDosBox(const QString& emulator, const QString& binary, const QString& source,
                           bool debugged);
    // How the QEMU runs started from now on tell a fault's address as a source line (the
    // debugging side reads listings; this side does not).
    void setPlaceOf(std::function<QString(std::uint32_t linear)> placeOf) {
        m_placeOf = std::move(placeOf);
    }

signals:
    // 运行 assembled the source; NASM wrote this map.
    void assembled(const QString& source, const QByteArray& mapText);
    // A program started or ended.
    void stateChanged();
    // The program ended (and with it a debugging session on it).
    void ended();

private:
    void runLayout(DiskLayout layout);
    // A QEMU run with its screen in the panel, not yet started; nullptr (told) when QEMU cannot
    // be found.
    std::unique_ptr<QemuRun> prepareQemu(QString* emulator);
    QemuRun* adoptQemu(std::unique_ptr<QemuRun> machine);
    void adopt(std::unique_ptr<ProgramRun> run);
    void onEnded(const QString& closingLine);
    // end(), handing the program over to be destroyed by the caller; nullptr when none ran.
    std::unique_ptr<ProgramRun> retire();
    void makeDocks();

    RunHost& m_host;
    QWidget* m_window;
    std::function<void()> m_docksMade;
    QDockWidget* m_screenDock = nullptr;
    ScreenView* m_screenPanel = nullptr;
    QDockWidget* m_diskDock = nullptr;
    DiskImageView* m_diskView = nullptr;
    std::unique_ptr<ProgramRun> m_program;
    bool m_telling = false; // the output panel has the program's lines
    const QWidget* m_page = nullptr;
    std::function<QString(std::uint32_t linear)> m_placeOf;
};
