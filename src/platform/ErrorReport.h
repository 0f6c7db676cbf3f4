#pragma once

#include "platform/GoOnOnly.h"

#include <QString>

#include <exception>
#include <functional>
#include <new>
#include <utility>

class QWidget;

// What the report offers beside going on.
enum class ErrorChoices {
    GoOnOrEnd, // 继续 and 结束程序
    GoOn,      // 继续 alone: nothing is gained by ending the program
};

// The one report for errors that end a command: a modal box with the error's text and the
// choice to go on or to end the program.
void ReportError(QWidget* parent, const QString& text,
                 ErrorChoices choices = ErrorChoices::GoOnOrEnd);

// How 结束程序 ends the program while there is a window: that window's own close, which asks
// about unsaved documents and may be cancelled. It runs from the event loop once the failed
// command is over. Without one (an empty function) the program ends at once.
void SetProgramEnd(std::function<void()> end);

// The report's text when memory ran out while doing what the text names ("打开源文件").
QString OutOfMemoryText(const QString& doing);

// Runs a command so that no exception reaches Qt: whatever it throws ends the command and is
// reported; running out of memory is told as such, with what the command was doing.
template <class Command> void RunCommand(QWidget* parent, const QString& doing, Command&& command) {
    try {
        std::forward<Command>(command)();
    } catch (const std::bad_alloc&) {
        // By now the unwinding has given back what the command held.
        ReportError(parent, OutOfMemoryText(doing));
    } catch (const std::exception& error) {
        ReportError(parent, QString::fromUtf8(error.what()),
                    dynamic_cast<const GoOnOnly*>(&error) ? ErrorChoices::GoOn
                                                          : ErrorChoices::GoOnOrEnd);
    } catch (...) {
        ReportError(parent, QStringLiteral("未知错误。"));
    }
}
