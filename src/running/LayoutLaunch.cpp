/*
 * Decides whether the active file runs as a disk layout, runs alone or is refused with a message.
 * A layout is read directly; for any other file, the layouts in its folder are searched for an
 * entry with that source. Exceptions from ReadDiskLayout end here as text in the plan.
 */
#include "running/LayoutLaunch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <exception>

namespace {

const QString LayoutSuffix = QStringLiteral("disk");

bool IsLayout(const QString& file) {
    return QFileInfo(file).suffix().compare(LayoutSuffix, Qt::CaseInsensitive) == 0;
}

QString LaunchErrorText(const std::exception& error) {
    return QString::fromStdString(error.what());
}

} // namespace

LayoutPlan PlanLayoutRun(const QString& activeFile) {
    LayoutPlan plan;
    if (IsLayout(activeFile)) {
        try {
            plan.layout = ReadDiskLayout(activeFile);
        } catch (const std::exception& error) {
            plan.error = LaunchErrorText(error);
        }
        return plan;
    }
    const QFileInfo active(activeFile);
    // Entries are matched by comparing paths as text, so this one is made absolute and cleaned of
    // "." and ".." first.
    const QString source = QDir::cleanPath(active.absoluteFilePath());
    QStringList naming;
    const QStringList layouts = active.dir().entryList({QStringLiteral("*.") + LayoutSuffix},
                                                       QDir::Files | QDir::Readable, QDir::Name);
    for (const QString& name : layouts) {
        const QString file = active.dir().absoluteFilePath(name);
        try {
            DiskLayout layout = ReadDiskLayout(file);
            if (std::any_of(
                    layout.entries.begin(), layout.entries.end(),
                    [&source](const LayoutEntry& entry) { return entry.source == source; })) {
                naming << name;
                plan.layout = std::move(layout);
            }
        } catch (const std::exception& error) {
            // With no entries to compare, a plain search for the bare file name stands in. An
            // unreadable layout that doesn't mention it is passed over silently.
            QFile text(file);
            if (text.open(QIODevice::ReadOnly) &&
                QString::fromUtf8(text.readAll()).contains(active.fileName())) {
                naming << name;
                plan.error = LaunchErrorText(error);
            }
        }
    }
    // Readable and unreadable layouts count alike: one that lists the file and a broken one that
    // mentions it make two, and this message replaces the read error.
    if (naming.size() > 1) {
        plan.layout.reset();
        plan.error = QStringLiteral("%1 出现在多个磁盘布局中：%2。请打开要运行的布局再运行。")
                         .arg(active.fileName(), naming.join(QStringLiteral("、")));
    } else if (!plan.error.isEmpty()) {
        plan.layout.reset();
    }
    return plan;
}

QString LayoutAssemblyHeading(const QString& source) {
    return QStringLiteral("—— 汇编 %1 ——").arg(QFileInfo(source).fileName());
}
