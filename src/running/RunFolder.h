#pragma once

#include <QString>
#include <QTemporaryDir>

#include <optional>

// A run's private folder in the temporary folder (mode 0700), named prefix-XXXXXX, removed with
// everything in it when this goes. While it exists, the folder itself is locked (flock): the
// lock goes with the last process that holds it, however that process ends, so a start can tell
// the folders whose run is over from the ones in use (RemoveAbandonedRunFolders), where a
// process id would still answer for a zombie or for someone else's process that took its number.
class RunFolder {
public:
    explicit RunFolder(const QString& prefix);
    ~RunFolder();
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    bool isValid() const { return m_lock >= 0; }
    // Why the folder could not be made, when it is not valid.
    QString errorString() const { return m_error; }
    QString path() const;
    QString filePath(const QString& name) const;

private:
    std::optional<QTemporaryDir> m_folder;
    int m_lock = -1;
    QString m_error;
};

// The prefixes of the folders: QEMU's runs, DOSBox's runs, the map of an assembly that is run.
inline const QString MachineFolderPrefix = QStringLiteral("vexlo-run");
inline const QString DosFolderPrefix = QStringLiteral("vexlo-dos");
inline const QString MapFolderPrefix = QStringLiteral("vexlo-map");

// Removes the runs' folders in temporaryFolder whose run is over: only folders of this user
// with mode 0700 named as RunFolder names them (never a link to one), and only when nothing
// holds their lock. Returns how many were removed.
int RemoveAbandonedRunFolders(const QString& temporaryFolder);
