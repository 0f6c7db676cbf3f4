#pragma once

#include <QString>

#include <exception>
#include <utility>

class QWidget;

// The one report for errors that end a command: a modal box with the error's text and the
// choice to go on or to end the program.
void ReportError(QWidget* parent, const QString& text);

// Runs a command so that no exception reaches Qt: whatever it throws ends the command and is
// reported.
template <class Command> void RunCommand(QWidget* parent, Command&& command) {
    try {
        std::forward<Command>(command)();
    } catch (const std::exception& error) {
        ReportError(parent, QString::fromUtf8(error.what()));
    } catch (...) {
        ReportError(parent, QStringLiteral("未知错误。"));
    }
}
