#include "mainwindow/Unit1.h"

#include "debugging/DebugPerspective.h"

#include "assembling/AssembleFile.h"
#include "assembling/MessageNavigation.h"
#include "assembling/NasmHints.h"
#include "assembling/NasmInvocation.h"
#include "platform/editor/SourceEditor.h"
#include "running/LayoutLaunch.h"
#include "running/OriginProbe.h"
#include "settings/Config.h"
#include "settings/Options.h"

#include <QAction>
#include <QFileInfo>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTabWidget>

void TForm1::MenuItem5Click() {
    // The map NASM writes on request is what the machine-code margin needs.
    OriginProbe origin;
    const QString source =
        assembleActive(RunShowCode->isChecked() ? origin.nasmArguments() : QStringList());
    if (!source.isEmpty())
        Debugging->showCode(source, origin.mapText());
}

bool TForm1::saveActive() {
    MenuItem4->trigger();
    const TDocWin* doc = ActiveDoc();
    return doc && !doc->IsModified();
}

std::string TForm1::compilerOrAsk() {
    const auto notice = [this](const QString& text) {
        QMessageBox box(QMessageBox::Information, windowTitle(), text, QMessageBox::Ok, this);
        box.exec();
    };
    // Read at every run, so that a path set a moment ago counts.
    const auto stored = [] {
        return ResolveCompilerPath(CleanCompilerPath(GetCompilerPath()), StartupFolder());
    };
    std::string compiler = stored();
    if (compiler.empty()) {
        const QString none = QStringLiteral("没有可用的编译器，请先设置编译器路径名。");
        notice(none);
        // Straight on to the setting, with the nasm that PATH finds, so one 确定 sets it and
        // the assembly asked for goes on.
        if (!ShowOptionsDialog(this, CompilerOnPath()))
            return {};
        compiler = stored();
        if (compiler.empty())
            notice(none);
    }
    return compiler;
}

bool TForm1::assembleSources(const QStringList& sources, QHash<QString, QByteArray>* maps) {
    const std::string compiler = compilerOrAsk();
    if (compiler.empty() || sources.isEmpty())
        return false;
    Memo1->clear();
    Navigation->beginRun(QFileInfo(sources.constFirst()).absolutePath());
    for (const QString& source : sources) {
        OriginProbe map;
        if (!AssembleOneOf(compiler, source, LayoutAssemblyHeading(source), *Navigation, Memo1,
                           *CompilerProcesses, *MessageHints,
                           maps ? map.nasmArguments() : QStringList()))
            return false;
        if (maps)
            maps->insert(source, map.mapText());
    }
    return true;
}

QString TForm1::assembleActive(const QStringList& extraArguments) {
    const auto notice = [this](const QString& text) {
        QMessageBox box(QMessageBox::Information, windowTitle(), text, QMessageBox::Ok, this);
        box.exec();
    };
    const std::string compiler = compilerOrAsk();
    if (compiler.empty())
        return {};
    if (PageControl1->count() == 0) {
        notice(QStringLiteral("没有文件。请先创建或者打开一个源文件。"));
        return {};
    }
    TDocWin* doc = ActiveDoc();
    if (!doc)
        return {};
    if (doc->IsModified() || doc->FileName.isEmpty()) {
        MenuItem4->trigger();
        // The save command reports its own errors. Whatever kept it from writing the file
        // (a cancelled dialog, a declined question, an error), NASM would read an old file
        // or none.
        if (doc->FileName.isEmpty() || doc->IsModified())
            return {};
    }
    const QString fileName = doc->FileName;
    return AssembleFile(compiler, fileName, *Navigation, Memo1, *CompilerProcesses, *MessageHints,
                        extraArguments)
               ? fileName
               : QString();
}
