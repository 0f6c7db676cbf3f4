/*
 * Handles the command line in two passes that share one parser description. The first runs before
 * any application object exists and ends the program itself for help or version requests;
 * otherwise it returns, and the second pass needs the application object to collect the files to
 * open.
 */
#include "app/CommandLine.h"

#include "app/QtTexts.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTranslator>

namespace {

void Describe(QCommandLineParser& parser) {
    parser.setApplicationDescription(QStringLiteral("NASM 汇编源文件的编辑器与编译前端"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("文件"),
                                 QStringLiteral("启动后打开的源文件，最后一个为当前页"),
                                 QStringLiteral("[文件...]"));
}

} // namespace

void NameApplication() {
    QCoreApplication::setApplicationName(QStringLiteral("vexlo"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VEXLO_VERSION));
}

void AnswerInformationRequests(int argc, char* argv[]) {
    // No application object can supply the arguments yet. The program name at index 0 stays in,
    // because parse() skips the first entry.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser probe;
    Describe(probe);
    // Options meant for Qt (-platform and the like) fail this parse; the application object
    // takes those out before the real parse.
    const bool informational = probe.parse(arguments) && (probe.isSet(QStringLiteral("help")) ||
                                                          probe.isSet(QStringLiteral("help-all")) ||
                                                          probe.isSet(QStringLiteral("version")));
    if (!informational)
        return;
    QCoreApplication terminal(argc, argv);
    NameApplication();
    // Qt translates the option descriptions as they are added, so the texts must be loaded before
    // Describe runs.
    QTranslator texts;
    LoadQtTexts(texts);
    QCommandLineParser parser;
    Describe(parser);
    parser.process(terminal);
}

QStringList FilesToOpen() {
    QCommandLineParser parser;
    Describe(parser);
    parser.process(*QCoreApplication::instance());
    QStringList files;
    // The names may be handed to a process with another current folder: started in /home/u,
    // "a.asm" becomes /home/u/a.asm.
    for (const QString& name : parser.positionalArguments())
        files << QFileInfo(name).absoluteFilePath();
    return files;
}
