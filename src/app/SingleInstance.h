#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QLocalServer;
class QLocalSocket;

// One window per user and settings file: a start that finds a window already running with the
// same settings hands its files to it and ends; otherwise it becomes the one later starts find.
// They meet at a local socket named after the settings file's canonical path.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString& settingsFile, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Hands the files (absolute paths) to the running window: true when it took them. When none
    // answers within a second, this start takes its place for the starts after it, removing a
    // socket that a crashed run left behind.
    bool handOver(const QStringList& files);

    // From now on, files handed over by later starts go to open, from the event loop. Those that
    // arrived while this start was still getting ready are taken too.
    void serve(std::function<void(const QStringList&)> open);

private:
    void accept();
    void receive(QLocalSocket* socket);

    QString m_name;
    QLocalServer* m_server = nullptr;
    std::function<void(const QStringList&)> m_open;
};
