#include "running/QemuCommand.h"

#include <QDir>

namespace {

// A value inside QEMU's comma-separated options: a comma in it is written twice.
QString OptionValue(const QString& value) {
    QString escaped = value;
    return escaped.replace(QLatin1Char(','), QStringLiteral(",,"));
}

QString InFolder(const QemuSetup& setup, const QString& name) {
    return OptionValue(QDir(setup.folder).filePath(name));
}

} // namespace

QStringList QemuArguments(const QemuSetup& setup) {
    const QString port = QStringLiteral("0x%1");
    QStringList arguments{
        QStringLiteral("-nodefaults"), QStringLiteral("-no-user-config"),
        // QEMU may not start other programs, nor gain or change privileges.
        QStringLiteral("-sandbox"),
        QStringLiteral("on,obsolete=deny,elevateprivileges=deny,spawn=deny,resourcecontrol=deny"),
        QStringLiteral("-display"), QStringLiteral("none"), QStringLiteral("-nic"),
        QStringLiteral("none"), QStringLiteral("-vga"), QStringLiteral("std"), QStringLiteral("-m"),
        QStringLiteral("%1M").arg(GuestRamBytes >> 20),
        // The RAM as a file that VEXLO maps too, to read the BIOS's view of the screen.
        QStringLiteral("-object"),
        QStringLiteral("memory-backend-file,id=ram,size=%1M,mem-path=%2,share=on")
            .arg(GuestRamBytes >> 20)
            .arg(InFolder(setup, GuestRamName)),
        QStringLiteral("-machine"), QStringLiteral("pc,memory-backend=ram"),
        // Always named raw: QEMU refuses writes to sector 0 of a raw image it had to guess.
        QStringLiteral("-drive"),
        QStringLiteral("file=%1,format=raw,%2")
            .arg(OptionValue(setup.image),
                 setup.hardDisk ? QStringLiteral("if=ide,index=0") : QStringLiteral("if=floppy")),
        QStringLiteral("-boot"), setup.hardDisk ? QStringLiteral("c") : QStringLiteral("a"),
        // Port E9h and the first serial port share QEMU's stdout; the status port has a file of
        // its own, so that its byte never mixes with the output.
        QStringLiteral("-chardev"), QStringLiteral("stdio,id=output,mux=on,signal=off"),
        QStringLiteral("-device"),
        QStringLiteral("isa-debugcon,iobase=%1,chardev=output").arg(port.arg(OutputPort, 0, 16)),
        QStringLiteral("-serial"), QStringLiteral("chardev:output"), QStringLiteral("-chardev"),
        QStringLiteral("file,id=status,path=%1").arg(InFolder(setup, StatusFileName)),
        QStringLiteral("-device"),
        QStringLiteral("isa-debugcon,iobase=%1,chardev=status").arg(port.arg(StatusPort, 0, 16)),
        QStringLiteral("-qmp"),
        QStringLiteral("unix:%1,server=on,wait=off").arg(InFolder(setup, QmpSocketName))};
    if (setup.debugStub)
        arguments
            << QStringLiteral("-chardev")
            << QStringLiteral("socket,id=gdb,path=%1,server=on,wait=off")
                   .arg(InFolder(setup, GdbSocketName))
            << QStringLiteral("-gdb") << QStringLiteral("chardev:gdb") << QStringLiteral("-qmp")
            << QStringLiteral("unix:%1,server=on,wait=off").arg(InFolder(setup, MonitorSocketName));
    arguments << QStringLiteral("-d") << QStringLiteral("int,cpu_reset") << QStringLiteral("-D")
              << QDir(setup.folder).filePath(QemuLogName);
    // A reset would start the boot sector again as if nothing had happened: the run ends
    // instead. Under the debug stub, ending would take the stub with it, so the machine pauses.
    if (setup.debugStub)
        arguments << QStringLiteral("-action") << QStringLiteral("reboot=shutdown,shutdown=pause");
    else
        arguments << QStringLiteral("-no-reboot");
    if (setup.startStopped)
        arguments << QStringLiteral("-S");
    return arguments;
}
