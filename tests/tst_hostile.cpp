#include "mainwindow/Unit1.h"
#include "platform/ErrorReport.h"
#include "platform/editor/SourceEditor.h"
#include "platform/files/TextFile.h"
#include "platform/files/encodings/Encodings.h"
#include "settings/Config.h"
#include "settings/IniFile.h"
#include "support/ModalScript.h"
#include "support/Sanitizers.h"
#include "support/Window.h"
#include "support/Workspace.h"

#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QTabWidget>
#include <QTest>

#include <QTextBlock>

#include <new>
#include <optional>
#include <string>

#include <sys/resource.h>

// Whatever users keep on disk: the window opens it, shows it and writes it back without a
// crash, a hang or a byte lost unannounced.

namespace {

// Decoding drops bytes: never, always, or depending on the system code page the file falls
// back to (a random byte is undefined in most code pages, but not in all).
enum Dropped { Never, Always, DependsOnCodePage };

// A figure of this process's from /proc/self/status, in kilobytes.
long StatusKilobytes(const char* key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(static_cast<qsizetype>(qstrlen(key))).trimmed().split(' ')[0].toLong();
    return 0;
}

std::string Str(const QByteArray& bytes) {
    return bytes.toStdString();
}

QByteArray RandomBytes(qsizetype size, quint32 seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(seed);
    random.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    // Stretches of NUL bytes as in object files, beside the single ones the noise holds.
    for (qsizetype at = 0; at + 4096 <= size; at += 65536)
        std::fill_n(bytes.data() + at, 4096, '\0');
    return bytes;
}

QByteArray TenMegabyteLine() {
    QByteArray line;
    line.reserve(10 << 20);
    while (line.size() < (10 << 20))
        line += "db 0x41, 'x', \"y\", label, 12h ; ";
    return line;
}

QByteArray ManySections() {
    QByteArray bytes("[Options]\r\nCompiler=/usr/bin/nasm\r\nFontSize=10\r\n");
    for (int i = 0; i < 10000; ++i)
        bytes += "[s" + QByteArray::number(i) + "]\r\nkey=" + QByteArray::number(i) + "\r\n";
    return bytes;
}

} // namespace

class TestHostile : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void sourceIsOpenedShownAndSaved_data();
    void sourceIsOpenedShownAndSaved();
    void settingsAreReadShownAndWrittenBack_data();
    void settingsAreReadShownAndWrittenBack();
    void compilerOutputIsShown_data();
    void compilerOutputIsShown();
    void outOfMemoryIsTold_data();
    void outOfMemoryIsTold();

private:
    // Every window a test expects is planned here; any other fails the test.
    std::optional<ModalScript> m_modals;
};

void TestHostile::init() {
    m_modals.emplace();
}

void TestHostile::cleanup() {
    m_modals.reset();
}

void TestHostile::sourceIsOpenedShownAndSaved_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("dropped");

    const auto source = [](const char* row, const QString& name, const QByteArray& bytes,
                           Dropped dropped) {
        QTest::newRow(row) << name << bytes << int(dropped);
    };
    source("5 MB binary with NUL bytes", "blob.asm", RandomBytes(5 << 20, 7), DependsOnCodePage);
    source("10 MB single line", "line.asm", TenMegabyteLine(), Never);
    source("UTF-8 and GBK mixed", "mixed.asm",
           "; \xE4\xB8\xAD\xE6\x96\x87 utf8\r\n; \xD6\xD0\xCE\xC4 gbk\r\n", DependsOnCodePage);
    source("odd-length UTF-16 with BOM", "odd16.asm", QByteArray("\xFF\xFEn\0o\0p\0\r\0\n\0x", 13),
           Always);
    source("0-byte file", "empty.asm", QByteArray(), Never);
    const QByteArray nop("nop\r\n");
    source("name with spaces", "with  two spaces .asm", nop, Never);
    source("name with ;", "a;b.asm", nop, Never);
    source("name with &", "a&b&&c.asm", nop, Never);
    source("name with $(...)", "$(touch pwned).asm", nop, Never);
    source("name with quotes", "it's \"q\".asm", nop, Never);
    source("name with leading -", "-o.asm", nop, Never);
}

void TestHostile::settingsAreReadShownAndWrittenBack_data() {
    QTest::addColumn<QByteArray>("settings");
    // NUL bytes or bytes that are not UTF-8 make it no settings file, which is never written.
    QTest::addColumn<bool>("text");

    QTest::newRow("1 MB junk") << RandomBytes(1 << 20, 11) << false;
    QTest::newRow("10,000 sections") << ManySections() << true;
    const char withNul[] = "[Options]\r\nCompiler=/usr/bin/na\0sm\r\nFontSize=10\0\r\n";
    QTest::newRow("NUL byte") << QByteArray(withNul, sizeof withNul - 1) << false;
    QTest::newRow("only a BOM") << QByteArray("\xEF\xBB\xBF") << true;
}

void TestHostile::sourceIsOpenedShownAndSaved() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(int, dropped);

    Workspace ws;
    const QString file = ws.write(name, bytes);
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    form.DoLoadFile(file, QString());
    TDocWin* doc = form.ActiveDoc();
    QVERIFY(doc);
    QCOMPARE(doc->FileName, QDir::toNativeSeparators(file));
    QCOMPARE(form.windowTitle(), "VEXLO-2020-[" + QDir::toNativeSeparators(file) + "]");

    // Shown: the editor holds what reading the file gives, and paints (and colours) it.
    const TextFileContents read = ReadTextFile(file, SystemDefaultEncoding());
    QCOMPARE(doc->Encoding, read.encoding);
    QVERIFY(doc->Editor->documentText() == read.text);
    if (Dropped(dropped) != DependsOnCodePage)
        QCOMPARE(read.droppedBytes, Dropped(dropped) == Always);
    QCOMPARE(doc->DroppedBytes, read.droppedBytes);
    QVERIFY(!doc->Editor->grab().isNull());
    QCOMPARE(form.StatusPanels[2]->text(),
             read.droppedBytes ? QString("有无法识别的字节") : QString());

    // What the save asks, in order: bytes that could not be read, breaks made CR LF among NULs.
    QStringList questions;
    const QString caption = QFileInfo(file).fileName();
    const QString encoding = QString::fromStdString(read.encoding);
    if (read.droppedBytes)
        questions << "文件" + caption + "中有无法按编码" + encoding +
                         "识别的字节，保存后这些字节将会丢失。是否仍然保存？";
    if (read.rewrittenBreaks)
        questions
            << "文件" + caption + "中有NUL字节，可能不是编码" + encoding +
                   "的文本；保存时其中的换行将被改写为CR LF，文件的字节会改变。是否仍然保存？";
    if (questions.isEmpty()) {
        // Nothing dropped: the same bytes go back, only line breaks made CR LF.
        QVERIFY(form.DoSaveFile());
        QCOMPARE(m_modals->texts(), QStringList());
        std::string expected = Str(bytes);
        NormalizeLineBreaks(expected);
        QVERIFY(Str(ws.read(name)) == expected);
        return;
    }

    // The save asks first; No writes nothing, Yes to each question writes what was shown.
    m_modals->press(QMessageBox::No);
    QVERIFY(!form.DoSaveFile());
    QCOMPARE(m_modals->texts(), questions.mid(0, 1));
    QVERIFY(ws.read(name) == bytes);

    for (qsizetype i = 0; i < questions.size(); ++i)
        m_modals->press(QMessageBox::Yes);
    QVERIFY(form.DoSaveFile());
    QCOMPARE(m_modals->texts(), questions.mid(0, 1) + questions);
    const TextFileContents saved = ReadTextFileAs(file, read.encoding);
    QVERIFY(!saved.droppedBytes);
    QVERIFY(saved.text == read.text);
    QCOMPARE(form.StatusPanels[2]->text(), QString());
}

void TestHostile::settingsAreReadShownAndWrittenBack() {
    QFETCH(QByteArray, settings);
    QFETCH(bool, text);

    Workspace ws(settings);
    const IniFile before = IniFile::parse(Str(settings));
    if (!text)
        m_modals->press(QMessageBox::Yes);
    {
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.PageControl1->count(), 1);
        QVERIFY(!form.ActiveDoc()->Editor->grab().isNull());
        QVERIFY(form.close());
    }
    if (!text) {
        // Quitting asks once whether to quit without storing the settings; the file stays.
        QCOMPARE(m_modals->texts().size(), 1);
        QVERIFY2(m_modals->texts()[0].startsWith("无法保存设置：无法写入设置文件"),
                 qPrintable(m_modals->texts()[0]));
        QVERIFY(ws.read("vexlo2.ini") == settings);
        return;
    }
    QCOMPARE(m_modals->texts(), QStringList());

    // Quitting wrote the list of open files (none with a name) and kept every value.
    IniFile expected = before;
    expected.setValue("Options", "RecentFile", "");
    const std::string after = Str(ws.read("vexlo2.ini"));
    QVERIFY(after == expected.serialize());
    const IniFile reread = IniFile::parse(after);
    QVERIFY(reread.value("Options", "Compiler") == before.value("Options", "Compiler"));
    QVERIFY(reread.value("Options", "FontSize") == before.value("Options", "FontSize"));
    for (const int i : {0, 4999, 9999}) {
        const std::string section = "s" + std::to_string(i);
        QVERIFY(reread.value(section, "key") == before.value(section, "key"));
    }
}

void TestHostile::compilerOutputIsShown_data() {
    QTest::addColumn<QByteArray>("output");

    QTest::newRow("5 MB binary with NUL bytes") << RandomBytes(5 << 20, 13);
    QTest::newRow("10 MB single line") << TenMegabyteLine();
}

void TestHostile::compilerOutputIsShown() {
    QFETCH(QByteArray, output);

    Workspace ws;
    const QString compiler = ws.path("print.sh");
    QVERIFY(QFile::copy(QStringLiteral(VEXLO_TEST_DATA "/compilers/prints-file.sh"), compiler));
    QVERIFY(QFile::setPermissions(compiler, QFile::ReadOwner | QFile::ExeOwner));
    SetCompilerPath(compiler.toStdString());
    ws.write("output", output);
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.DoLoadFile(ws.write("boot.asm", "nop\r\n"), QString());
    m_modals.reset(); // a slow machine may show the progress box, which closes with the run
    form.MenuItem5Click();

    // Shown in lines short enough to lay out, and painted.
    const QTextDocument* memo = form.Memo1->document();
    QVERIFY(memo->blockCount() > 1);
    for (QTextBlock block = memo->begin(); block.isValid(); block = block.next())
        QVERIFY2(block.length() - 1 <= 4096, qPrintable(QString::number(block.length())));
    form.Memo1->moveCursor(QTextCursor::End);
    QVERIFY(!form.Memo1->grab().isNull());
}

// Where memory runs out.
enum class OutOfMemoryIn { Command, EditorOnReload, Opening, Reloading, Saving };
Q_DECLARE_METATYPE(OutOfMemoryIn)

void TestHostile::outOfMemoryIsTold_data() {
    QTest::addColumn<OutOfMemoryIn>("where");

    QTest::newRow("a command that runs out by itself") << OutOfMemoryIn::Command;
    // What the editor does when it cannot make room: note it and carry on. The document closes
    // under the reload, so the report must not take the name from it.
    QTest::newRow("the editor noting no room while reloading") << OutOfMemoryIn::EditorOnReload;
    QTest::newRow("opening a file larger than memory allows") << OutOfMemoryIn::Opening;
    QTest::newRow("reloading a file grown larger than memory allows") << OutOfMemoryIn::Reloading;
    QTest::newRow("saving in an encoding that needs more memory than is left")
        << OutOfMemoryIn::Saving;
}

void TestHostile::outOfMemoryIsTold() {
    QFETCH(OutOfMemoryIn, where);

    Workspace ws;
    TForm1 form;
    if (where == OutOfMemoryIn::Command) {
        m_modals->press(QStringLiteral("继续"));
        RunCommand(&form, QStringLiteral("打开源文件"), [] { throw std::bad_alloc(); });
        QCOMPARE(m_modals->texts(),
                 QStringList{QStringLiteral("内存不足，未能完成：打开源文件。")});
        return;
    }
    const QString file = ws.path("large.asm");
    if (where == OutOfMemoryIn::EditorOnReload) {
        form.DoLoadFile(ws.write("large.asm", "small\r\n"), QString());
        const int tabs = form.PageControl1->count();
        SourceEditor* editor = form.ActiveDoc()->Editor;
        Type(editor, "typed");
        editor->SendScintilla(QsciScintillaBase::SCI_SETSTATUS,
                              static_cast<unsigned long>(QsciScintillaBase::SC_STATUS_BADALLOC));
        m_modals->press(QMessageBox::Yes);
        m_modals->press(QStringLiteral("继续"));
        form.MenuItem12->trigger();
        QCOMPARE(
            m_modals->texts(),
            (QStringList{QStringLiteral("文件large.asm已经改变，放弃这些修改并重新加载文件内容？"),
                         "无法打开文件“" + file + QStringLiteral("”：内存不足")}));
        QCOMPARE(form.PageControl1->count(), tabs - 1);
        return;
    }
    if (UnderAddressSanitizer())
        QSKIP("the address sanitizer reserves more address space than the limit here allows");
    if (where == OutOfMemoryIn::Reloading) {
        form.DoLoadFile(ws.write("large.asm", "small\r\n"), QString());
        Type(form.ActiveDoc()->Editor, "typed");
    }
    const int tabs = form.PageControl1->count();
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        const QByteArray block = QByteArray("nop\r\n").repeated(1 << 18);
        for (int i = 0; i < 48; ++i) // 60 MiB
            QVERIFY(out.write(block) == block.size());
    }
    rlimit previous{};
    QVERIFY(::getrlimit(RLIMIT_AS, &previous) == 0);
    // Room for the dialogs and the report, not for the text and its styles. Measured when the
    // limit is set: a dialog shown since may have started threads, each with its own stack and
    // heap, and a limit below what is already used leaves no room even for the report.
    const auto leaveLittleRoom = [previous] {
        rlimit limit = previous;
        limit.rlim_cur = static_cast<rlim_t>(StatusKilobytes("VmSize:") + (40 << 10)) << 10;
        ::setrlimit(RLIMIT_AS, &limit);
    };
    if (where == OutOfMemoryIn::Saving) {
        form.DoLoadFile(file, QString());
        // Two bytes for each one of the text: more than the room left.
        form.ConvertEncodingClick("ucs2le");
        leaveLittleRoom();
        m_modals->press(QStringLiteral("继续"));
        form.MenuItem4->trigger();
        ::setrlimit(RLIMIT_AS, &previous);
        QCOMPARE(m_modals->texts(),
                 QStringList{"无法写入文件“" + file + QStringLiteral("”：内存不足")});
        // Nothing of the file was touched, and the document still waits to be saved.
        QCOMPARE(QFileInfo(file).size(), qint64(60) << 20);
        QVERIFY(form.ActiveDoc()->IsModified());
        return;
    }
    QStringList expected;
    if (where == OutOfMemoryIn::Opening) {
        m_modals->then<QFileDialog>([&](QFileDialog* dialog) {
            leaveLittleRoom();
            ModalScript::ChooseFile(dialog, file);
        });
        expected << "OpenDialog1";
    } else {
        m_modals->then<QMessageBox>([&](QMessageBox* box) {
            leaveLittleRoom();
            box->button(QMessageBox::Yes)->click();
        });
        expected << QStringLiteral("文件large.asm已经改变，放弃这些修改并重新加载文件内容？");
    }
    m_modals->press(QStringLiteral("继续"));
    (where == OutOfMemoryIn::Opening ? form.MenuItem3 : form.MenuItem12)->trigger();
    ::setrlimit(RLIMIT_AS, &previous);

    expected << "无法打开文件“" + file + QStringLiteral("”：内存不足");
    QCOMPARE(m_modals->texts(), expected);
    // A file that cannot be opened leaves no tab; a document whose text gave way to part of its
    // file closes, its changes given up for the reload already.
    QCOMPARE(form.PageControl1->count(), where == OutOfMemoryIn::Reloading ? tabs - 1 : tabs);
}

QTEST_MAIN(TestHostile)
#include "tst_hostile.moc"
