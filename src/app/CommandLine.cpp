/*
 * Describes the program's options in one place and parses the command line at two moments of a
 * start. AnswerInformationRequests runs before any application object exists: it probes a copy of
 * argv and creates a console application only when there is something to print or refuse.
 * FilesToOpen runs inside the application and takes what is left once Qt has removed its own
 * options. Both describe their parsers through DescribeCommandLine, so an option added there is
 * known to each parse.
 */
#include "app/CommandLine.h"

#include "app/QtTexts.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTranslator>

#include <algorithm>

void DescribeCommandLine(QCommandLineParser& parser) {
    parser.setApplicationDescription(QStringLiteral("NASM 汇编源文件的编辑器与编译前端"));
    parser.addHelpOption();
    parser.addVersionOption();
    // The third element names a value, which makes --run demand one; the option for the screen has
    // none and is a plain switch.
    parser.addOption(
        {RunOption,
         QStringLiteral("不开窗口，汇编并运行源文件或磁盘布局（.disk）：程序的输出在标准"
                        "输出，退出码为程序写到端口 F4h 的字节，超时为 124，出错为 125"),
         QStringLiteral("文件")});
    // The 30 is told only in this text. The parser gets no default value, so RunWithoutWindow
    // tests isSet and uses DefaultTimeoutSeconds; the two must be changed together.
    parser.addOption({TimeoutOption, QStringLiteral("与 --run 一起：运行的最长秒数（默认 30）"),
                      QStringLiteral("秒数")});
    parser.addOption(
        {ScreenOption, QStringLiteral("与 --run 一起：结束后在标准输出写出屏幕上的文字")});
    // This feeds the help text alone. The parser does not limit the number of files, so
    // RunWithoutWindow has to reject surplus ones itself.
    parser.addPositionalArgument(QStringLiteral("文件"),
                                 QStringLiteral("启动后打开的源文件，最后一个为当前页"),
                                 QStringLiteral("[文件...]"));
}

// Must run before SettingsFile, because Qt builds the configuration folder's path from the
// application's name, and before a parser processes --version.
void NameApplication() {
    QCoreApplication::setApplicationName(QStringLiteral("vexlo"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VEXLO_VERSION));
}

namespace {

// Whether the parse failed on options other than Qt's own, which the application object takes
// out of the arguments (-platform, -style and the like).
bool RefusesOptions(const QCommandLineParser& probe) {
    static const QStringList qtOptions{QStringLiteral("platform"),
                                       QStringLiteral("platformpluginpath"),
                                       QStringLiteral("platformtheme"),
                                       QStringLiteral("plugin"),
                                       QStringLiteral("qwindowgeometry"),
                                       QStringLiteral("qwindowicon"),
                                       QStringLiteral("qwindowtitle"),
                                       QStringLiteral("reverse"),
                                       QStringLiteral("session"),
                                       QStringLiteral("display"),
                                       QStringLiteral("geometry"),
                                       QStringLiteral("title"),
                                       QStringLiteral("name"),
                                       QStringLiteral("visual"),
                                       QStringLiteral("ncols"),
                                       QStringLiteral("cmap"),
                                       QStringLiteral("style"),
                                       QStringLiteral("stylesheet"),
                                       QStringLiteral("widgetcount"),
                                       QStringLiteral("qmljsdebugger"),
                                       QStringLiteral("nograb"),
                                       QStringLiteral("dograb"),
                                       QStringLiteral("sync"),
                                       QStringLiteral("fontengine")};
    const QStringList unknown = probe.unknownOptionNames();
    // One foreign name is enough: "-style fusion --foo" leaves style and foo unknown, and foo
    // makes this true. An empty list, as when an option merely lacks its value, gives false.
    return std::any_of(unknown.begin(), unknown.end(),
                       [](const QString& name) { return !qtOptions.contains(name); });
}

} // namespace

void AnswerInformationRequests(int argc, char* argv[]) {
    QStringList arguments;
    // The program's own name stays in front, since the parser skips the first element.
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser probe;
    DescribeCommandLine(probe);
    // Qt's options start with one dash and are whole words.
    probe.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Unlike process, parse neither prints nor exits, so an ordinary start passes through here
    // unnoticed.
    const bool parsed = probe.parse(arguments);
    // Answered here, before the application object would need a display: a request for
    // information, and an option that is not ours nor Qt's, which is refused.
    const bool informational = parsed ? probe.isSet(QStringLiteral("help")) ||
                                            probe.isSet(QStringLiteral("help-all")) ||
                                            probe.isSet(QStringLiteral("version"))
                                      : RefusesOptions(probe);
    if (!informational)
        return;
    QCoreApplication terminal(argc, argv);
    NameApplication();
    QTranslator texts;
    // Loaded before the parser is described: addHelpOption and addVersionOption fetch their
    // translated descriptions at the moment they are called.
    LoadQtTexts(texts);
    QCommandLineParser parser;
    DescribeCommandLine(parser);
    // Prints the help, the version or the error and then ends the program itself.
    parser.process(terminal);
}

QStringList FilesToOpen() {
    QCommandLineParser parser;
    DescribeCommandLine(parser);
    // Needs a living application object, which is dereferenced without a test.
    parser.process(*QCoreApplication::instance());
    QStringList files;
    // Made absolute because the names may be handed to a window running in another folder: x.asm
    // named in /home/a becomes /home/a/x.asm. Whether the file exists is not asked here.
    for (const QString& name : parser.positionalArguments())
        files << QFileInfo(name).absoluteFilePath();
    return files;
}
