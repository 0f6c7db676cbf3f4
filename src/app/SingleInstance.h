#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QLocalServer;
class QLocalSocket;

// One window per user and settings file: a start that finds a window already running with the
// same settings hands its files to it and ends; otherwise it becomes the one later starts find.
// They meet at a local socket named after the settings file's canonical path, in the user's
// private runtime folder; without one, each start runs alone.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString& settingsFile, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Hands the files (absolute paths) to the running window: true when it took them. When none
    // answers within a second, this start takes its place for the starts after it, removing a
    // socket that a crashed run left behind. Without a runtime folder that only this user can
    // enter, or where its socket cannot be (a folder in the way, a path too long), nothing is
    // handed over nor served, which a note on stderr says.
    bool handOver(const QStringList& files);

    // From now on, files handed over by later starts go to open, from the event loop. Those that
    // arrived while this start was still getting ready are taken too. While accepting says no,
    // hand-overs are refused at once, so that their starts open windows of their own.
    void serve(std::function<void(const QStringList&)> open, std::function<bool()> accepting);

    // A newer start took the name while this one did not answer (it was stopped, say): this
    // window is no longer the one later starts find.
    bool superseded() const;

private:
    void accept();
    void receive(QLocalSocket* socket);

    QString m_name;
    QString m_why; // why there is no socket, when there is none
    QLocalServer* m_server = nullptr;
    std::function<void(const QStringList&)> m_open;
    std::function<bool()> m_accepting;
    // The socket file this run listens at, to tell it from one made after it.
    quint64 m_device = 0;
    quint64 m_inode = 0;
};
