#pragma once

#include <QString>
#include <QStringList>

// One QEMU run of a disk image. The machine has no network, no drive but the image, no window
// and no configuration from the host; everything it talks through lives in the run's private
// folder: the QMP socket, the guest's RAM as a shared file, the status file, QEMU's log of
// interrupts and resets and, when asked for, the debug stub's socket. A reset of the machine
// (the processor's triple fault among them) ends a run; with the debug stub it pauses the
// machine instead, which stays as it was for the debugger.
struct QemuSetup {
    QString folder; // the run's private folder
    QString image;  // the raw disk image to boot from
    // The image is the first IDE hard disk (BIOS drive 80h), not floppy drive A (00h).
    bool hardDisk = false;
    // The machine waits before its first instruction until told to go on (QMP "cont", or the
    // debugger).
    bool startStopped = false;
    // The gdb remote stub listens on GdbSocketName in the folder, and a second QMP on
    // MonitorSocketName.
    bool debugStub = false;
};

// The names of the run's files inside its private folder.
inline const QString QmpSocketName = QStringLiteral("qmp.sock");
inline const QString GdbSocketName = QStringLiteral("gdb.sock");
// With the debug stub, the debugger's own connection to the machine protocol.
inline const QString MonitorSocketName = QStringLiteral("monitor.sock");
inline const QString GuestRamName = QStringLiteral("ram");
// QEMU's log of interrupts and resets: how a machine that faulted came to its end.
inline const QString QemuLogName = QStringLiteral("qemu.log");
// The bytes the program writes to its status port, StatusPort.
inline const QString StatusFileName = QStringLiteral("status");

// The guest's memory, all of it mapped from GuestRamName.
constexpr qint64 GuestRamBytes = qint64{16} << 20;
// A byte written to this port ends the run, the byte being its exit code.
constexpr int StatusPort = 0xF4;
// Bytes written here, and to the first serial port, are the program's output on QEMU's stdout.
constexpr int OutputPort = 0xE9;

// QEMU's arguments for the setup.
QStringList QemuArguments(const QemuSetup& setup);
