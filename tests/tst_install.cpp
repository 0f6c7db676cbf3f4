#include "support/Files.h"
#include "support/HandOver.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

#include <algorithm>
#include <csignal>
#include <memory>

// The program as `cmake --install` lays it out, started as a desktop would start it: from a
// folder that holds nothing of it, with the user's own folders.

namespace {

// A user of their own: home, configuration folder, runtime folder (where the window's socket
// lives), a start-up folder and a folder of sources.
class User {
public:
    User() {
        for (const char* name : {"home", "config", "start", "src"})
            QDir(m_root.path()).mkpath(QString::fromLatin1(name));
    }

    QString path(const QString& name) const { return m_root.filePath(name); }

    QString source(const QString& name) const {
        const QString file = path("src/" + name);
        WriteBytes(file, "mov ax, 0x7c0\r\n");
        return file;
    }

    QString settings() const { return path("config/vexlo/vexlo2.ini"); }

    // The installed binary, offscreen, in the given folder (the start-up folder by default).
    std::unique_ptr<QProcess> start(const QString& binary, const QStringList& arguments,
                                    const QString& folder = {}) const {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", path("home"));
        environment.insert("XDG_CONFIG_HOME", path("config"));
        // Only its owner may enter it, as the system makes it.
        environment.insert("XDG_RUNTIME_DIR", m_root.path());
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        process->setProcessEnvironment(environment);
        process->setWorkingDirectory(folder.isEmpty() ? path("start") : folder);
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        process->start(binary, arguments);
        if (!process->waitForStarted())
            qFatal("cannot start %s", qPrintable(binary));
        return process;
    }

    // The window's socket in this user's runtime folder, once there is one.
    QString socket() const { return WindowSocket(m_root.path()); }

    // True once a window takes files handed to it (here none): it is past its start, the
    // colouring loaded, no message waiting for an answer. A message box at start-up holds the
    // window before it takes anything, so this fails then.
    bool waitUntilServing(int milliseconds = 30000) const {
        return HandOver(m_root.path(), {}, milliseconds);
    }

private:
    QTemporaryDir m_root;
};

// Closes the window as a logout does and waits for the program to end.
bool CloseWindow(QProcess& window) {
    window.terminate();
    return window.waitForFinished(30000) && window.exitStatus() == QProcess::NormalExit &&
           window.exitCode() == 0;
}

bool EndsWithin(QProcess& process, int milliseconds) {
    return process.waitForFinished(milliseconds) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

QByteArray RecentLine(const QStringList& files) {
    return "RecentFile=" + files.join(';').toUtf8() + ";\r\n";
}

// 文件 > 最近打开的文件: the files in the order they were opened, newest first.
QByteArray OpenedLine(QStringList files) {
    std::reverse(files.begin(), files.end());
    return "RecentlyOpened=" + files.join(';').toUtf8() + ";\r\n";
}

} // namespace

class TestInstall : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void filesAreWhereTheDesktopLooks();
    void desktopFilesAreValid_data();
    void desktopFilesAreValid();
    void startFromAnyFolderUsesTheUsersFolders();
    void startUpFolderWithSettingsKeepsThem();
    void staleSocketDoesNotStopAStart();
    void silentWindowIsNotWaitedFor();

private:
    QString installed(const QString& path) const { return m_destination.path() + path; }
    QString binary() const { return installed("/usr/bin/vexlo"); }

    QTemporaryDir m_destination;
};

void TestInstall::initTestCase() {
    QProcess install;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DESTDIR", m_destination.path());
    install.setProcessEnvironment(environment);
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(VEXLO_CMAKE, {"--install", VEXLO_BUILD_DIR, "--prefix", "/usr"});
    QVERIFY(install.waitForFinished(120000));
    QVERIFY2(install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0,
             install.readAll().constData());
}

void TestInstall::filesAreWhereTheDesktopLooks() {
    QVERIFY(QFileInfo(binary()).isExecutable());
    for (const char* data : {"asm8086.xml", "x86-reference.txt", "nasm-hints.txt"})
        QCOMPARE(ReadBytes(installed("/usr/share/vexlo/") + data),
                 ReadBytes(QStringLiteral(VEXLO_SOURCE_DIR "/data/") + data));
    for (const char* file :
         {"/usr/share/applications/vexlo.desktop",
          "/usr/share/icons/hicolor/scalable/apps/vexlo.svg",
          "/usr/share/metainfo/org.vexlo.vexlo.metainfo.xml", "/usr/share/man/man1/vexlo.1"})
        QVERIFY2(QFileInfo(installed(file)).size() > 0, file);
    QVERIFY(
        ReadBytes(installed("/usr/share/icons/hicolor/scalable/apps/vexlo.svg")).contains("<svg"));
}

void TestInstall::desktopFilesAreValid_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("desktop entry")
        << "desktop-file-validate"
        << QStringList{installed("/usr/share/applications/vexlo.desktop")};
    QTest::newRow("metainfo") << "appstreamcli"
                              << QStringList{"validate", "--no-net", "--pedantic",
                                             installed("/usr/share/metainfo/"
                                                       "org.vexlo.vexlo.metainfo.xml")};
    QTest::newRow("man page") << "man"
                              << QStringList{"--warnings", "-l", "-Tutf8",
                                             installed("/usr/share/man/man1/vexlo.1")};
}

void TestInstall::desktopFilesAreValid() {
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QProcess check;
    check.start(program, arguments);
    QVERIFY2(check.waitForFinished(60000), qPrintable(program + " did not run"));
    const QByteArray output = check.readAllStandardOutput();
    const QByteArray errors = check.readAllStandardError();
    QVERIFY2(check.exitCode() == 0, (output + errors).constData());
    // Warnings are worth mending too; the man page's are only on its error stream.
    QVERIFY2(!errors.contains("warning"), errors.constData());
}

// Nothing of VEXLO in the start-up folder: the colouring comes from the data folder, the
// settings go to the configuration folder, and a second start hands its files over.
void TestInstall::startFromAnyFolderUsesTheUsersFolders() {
    User user;
    const QString first = user.source("first.asm");
    const auto window = user.start(binary(), {first});
    QVERIFY2(user.waitUntilServing(), "the window never took files: a message at its start?");

    const QString b = user.source("b.asm");
    const QString c = user.source("引导 扇区.asm");
    const auto second = user.start(binary(), {"b.asm", "引导 扇区.asm"}, user.path("src"));
    QVERIFY(EndsWithin(*second, 10000));

    QVERIFY(CloseWindow(*window));
    QCOMPARE(ReadBytes(user.settings()),
             "[Options]\r\n" + OpenedLine({first, b, c}) + RecentLine({first, b, c}));
    QCOMPARE(QDir(user.path("start")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList());
}

void TestInstall::startUpFolderWithSettingsKeepsThem() {
    User user;
    WriteBytes(user.path("start/vexlo2.ini"), "[Options]\r\nCompiler=/opt/nasm/nasm\r\n");
    WriteBytes(user.path("start/boot.asm"), "org 0x7c00\r\n");
    const auto window = user.start(binary(), {"boot.asm"});
    QVERIFY(user.waitUntilServing());
    QVERIFY(CloseWindow(*window));
    QCOMPARE(ReadBytes(user.path("start/vexlo2.ini")),
             "[Options]\r\nCompiler=/opt/nasm/nasm\r\n" +
                 OpenedLine({user.path("start/boot.asm")}) +
                 RecentLine({user.path("start/boot.asm")}));
    QVERIFY(!QFileInfo::exists(user.path("config/vexlo")));
}

// A window killed outright leaves its socket behind; the next start must not trust it.
void TestInstall::staleSocketDoesNotStopAStart() {
    User user;
    const auto crashed = user.start(binary(), {});
    QVERIFY(user.waitUntilServing());
    const QString socket = user.socket();
    crashed->kill();
    QVERIFY(crashed->waitForFinished());
    QVERIFY(QFileInfo::exists(socket));

    const QString a = user.source("a.asm");
    const auto window = user.start(binary(), {a});
    QVERIFY(user.waitUntilServing());
    const QString b = user.source("b.asm");
    QVERIFY(EndsWithin(*user.start(binary(), {b}), 10000));
    QVERIFY(CloseWindow(*window));
    QCOMPARE(ReadBytes(user.settings()), "[Options]\r\n" + OpenedLine({a, b}) + RecentLine({a, b}));
}

// A window that no longer answers (here: stopped) does not keep later starts from theirs.
void TestInstall::silentWindowIsNotWaitedFor() {
    User user;
    const auto stopped = user.start(binary(), {});
    QVERIFY(user.waitUntilServing());
    ::kill(static_cast<pid_t>(stopped->processId()), SIGSTOP);

    const QString a = user.source("a.asm");
    const auto window = user.start(binary(), {a});
    QVERIFY(!window->waitForFinished(1500));
    QVERIFY(user.waitUntilServing());
    const QString b = user.source("b.asm");
    QVERIFY(EndsWithin(*user.start(binary(), {b}), 10000));
    QVERIFY(CloseWindow(*window));
    QCOMPARE(ReadBytes(user.settings()), "[Options]\r\n" + OpenedLine({a, b}) + RecentLine({a, b}));

    // Ended as it is, still stopped: what a resumed window does once others took its place is
    // not what this test is about.
    stopped->kill();
    QVERIFY(stopped->waitForFinished(30000));
}

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
