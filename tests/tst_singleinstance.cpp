// One window per user: the socket where later starts find it lives only in a folder that is
// the user's alone, so that another user can neither listen in nor answer in its place.
#include "app/SingleInstance.h"
#include "support/OtherUser.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <string>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

QStringList Notes;

void CollectNotes(QtMsgType, const QMessageLogContext&, const QString& text) {
    if (text.startsWith(QStringLiteral("vexlo：")))
        Notes << text;
}

// What another user runs: listens at each name and answers the first start that connects as
// a running window would. Exit code 1 when someone connected, 0 when no one did in time.
int ListenAndAnswer(const std::vector<std::string>& names, int milliseconds) {
    std::vector<pollfd> sockets;
    for (const std::string& name : names) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (fd < 0 || name.size() >= sizeof address.sun_path)
            return 2;
        name.copy(address.sun_path, name.size());
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd, 4) != 0)
            return 3;
        sockets.push_back({fd, POLLIN, 0});
    }
    if (::poll(sockets.data(), sockets.size(), milliseconds) <= 0)
        return 0;
    for (const pollfd& socket : sockets) {
        if (!(socket.revents & POLLIN))
            continue;
        const int peer = ::accept(socket.fd, nullptr, nullptr);
        char files[4096];
        if (peer >= 0 && ::read(peer, files, sizeof files) > 0 && ::write(peer, "taken", 5) == 5)
            ::close(peer);
        return 1;
    }
    return 0;
}

// The socket's name in a folder, as a start of this user with these settings would choose it.
QString SocketIn(const QString& folder, const QString& settingsFile) {
    const QByteArray key =
        QByteArray::number(::getuid()) + ':' + QFileInfo(settingsFile).canonicalFilePath().toUtf8();
    return folder + "/vexlo-" +
           QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24);
}

// Sockets of this user's named like ours, anywhere under the folder.
QStringList OurSockets(const QString& folder) {
    QStringList found;
    QDirIterator it(folder, {"vexlo-*"}, QDir::System | QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (info.ownerId() == ::getuid() && !info.fileName().endsWith(".lock"))
            found << info.filePath();
    }
    return found;
}

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void onlyAPrivateFolderHoldsTheSocket_data();
    void onlyAPrivateFolderHoldsTheSocket();

private:
    QByteArray m_tmp;
    QByteArray m_runtime;
    QtMessageHandler m_previous = nullptr;
};

void TestSingleInstance::init() {
    m_tmp = qgetenv("TMPDIR");
    m_runtime = qgetenv("XDG_RUNTIME_DIR");
    Notes.clear();
    m_previous = qInstallMessageHandler(CollectNotes);
}

void TestSingleInstance::cleanup() {
    qInstallMessageHandler(m_previous);
    qputenv("TMPDIR", m_tmp);
    if (m_runtime.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", m_runtime);
}

void TestSingleInstance::onlyAPrivateFolderHoldsTheSocket_data() {
    QTest::addColumn<QString>("runtime"); // the runtime folder given, "" for none
    QTest::addColumn<QString>("setUp");   // what is there before the start
    // Where the start listens for the starts after it, "" for nowhere.
    QTest::addColumn<QString>("servedIn");

    QTest::newRow("none set, the shared fallback made by another user")
        << QString() << QString("other user's fallback") << QString();
    // Qt passes over these to a folder of its own making, which is private.
    QTest::newRow("another user's folder")
        << QString("theirs") << QString("other user's folder") << QString("runtime-root");
    QTest::newRow("a link to a private folder, the link another user's")
        << QString("link") << QString("other user's link") << QString("runtime-root");
    QTest::newRow("a folder at the socket's name")
        << QString("mine") << QString("folder at the name") << QString();
    QTest::newRow("a path too long for a socket") << QString(100, 'd') << QString() << QString();
    QTest::newRow("the user's own private folder")
        << QString("mine") << QString() << QString("mine");
}

void TestSingleInstance::onlyAPrivateFolderHoldsTheSocket() {
    QFETCH(QString, runtime);
    QFETCH(QString, setUp);
    QFETCH(QString, servedIn);

    const OtherUser other;
    if (!other.exists())
        QSKIP(qPrintable(other.why()));
    // A shared temporary folder like /tmp, of this test alone.
    QTemporaryDir shared;
    const QString tmp = QFileInfo(shared.path()).canonicalFilePath();
    QVERIFY(::chmod(QFile::encodeName(tmp).constData(), 01777) == 0);
    qputenv("TMPDIR", QFile::encodeName(tmp));
    const QString settings = tmp + "/vexlo2.ini";
    QFile(settings).open(QIODevice::WriteOnly);

    const QString mine = tmp + "/" + (runtime == "mine" || runtime == "link" ? "mine" : runtime);
    if (!runtime.isEmpty() && runtime != "theirs") {
        QVERIFY(QDir().mkdir(mine));
        QVERIFY(::chmod(QFile::encodeName(mine).constData(), 0700) == 0);
    }
    if (runtime.isEmpty())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(tmp + "/" + runtime));

    // Where the other user waits: the folder Qt falls back to, and wherever a start that
    // trusted a name would put its socket.
    std::vector<std::string> traps;
    const auto trap = [&](const QString& folder) {
        traps.push_back(QFile::encodeName(SocketIn(folder, settings)).toStdString());
    };
    const auto asOther = [&](const std::function<int()>& job) {
        return other.run(job) == 0;
    };
    const std::string theirs = QFile::encodeName(tmp + "/theirs").toStdString();
    const std::string fallback = QFile::encodeName(tmp + "/runtime-root").toStdString();
    const std::string link = QFile::encodeName(tmp + "/link").toStdString();
    const std::string target = QFile::encodeName(mine).toStdString();
    if (setUp == "other user's fallback") {
        QVERIFY(asOther([&] {
            return ::mkdir(fallback.c_str(), 0777) == 0 && ::chmod(fallback.c_str(), 0777) == 0 ? 0
                                                                                                : 1;
        }));
        trap(tmp);
        trap(tmp + "/runtime-root");
    } else if (setUp == "other user's folder") {
        QVERIFY(asOther([&] { return ::mkdir(theirs.c_str(), 0700) == 0 ? 0 : 1; }));
        trap(tmp);
        trap(tmp + "/theirs");
    } else if (setUp == "other user's link") {
        QVERIFY(asOther([&] { return ::symlink(target.c_str(), link.c_str()) == 0 ? 0 : 1; }));
        trap(tmp);
    } else if (setUp == "folder at the name") {
        QVERIFY(QDir().mkdir(SocketIn(mine, settings)));
    }
    pid_t listener = -1;
    if (!traps.empty()) {
        listener = other.start([&] { return ListenAndAnswer(traps, 4000); });
        for (int waited = 0; waited < 3000; waited += 10) {
            if (std::all_of(traps.begin(), traps.end(),
                            [](const std::string& name) { return QFile::exists(name.c_str()); }))
                break;
            QThread::msleep(10);
        }
    }

    SingleInstance instance(settings);
    QVERIFY(!instance.handOver({tmp + "/boot.asm"}));
    if (listener >= 0)
        QCOMPARE(OtherUser::end(listener, 10000), 0); // no one connected to the other user
    if (!servedIn.isEmpty()) {
        QCOMPARE(OurSockets(tmp), QStringList(SocketIn(tmp + "/" + servedIn, settings)));
        QCOMPARE(Notes, QStringList());
    } else {
        QCOMPARE(OurSockets(tmp), QStringList());
        QCOMPARE(Notes.size(), 1);
    }
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
