#pragma once

#include <QString>

#include <utility>
#include <vector>

class SourceEditor;

// What the debugger shows in an editor's margins: breakpoints (a click in their margin sets or
// clears one), the arrow on the line about to run, and each line's address and first bytes.
// Breakpoints are the editor's markers, so they move with their lines as the text is edited;
// a line deleted takes its breakpoint with it, and undoing the deletion brings it back.
namespace DebugMargins {

// Marker numbers, clear of the message markers and of those allocated from 0.
constexpr int BreakpointMarker = 20;
constexpr int ArrowMarker = 21;
constexpr int ArrowLineMarker = 22; // the line's background
// A breakpoint disabled in the 断点 dock: hollow, kept on its line, never set in the machine.
constexpr int DisabledBreakpointMarker = 19; // 23 and 24 are the messages'
constexpr int BreakpointMargin = 2;
constexpr int CodeMargin = 3;

// Gives a new editor its breakpoint margin; the code margin stays hidden until there is code.
void Prepare(SourceEditor* editor);

// Clears the line's breakpoint, enabled or not, or sets an enabled one.
void ToggleBreakpoint(SourceEditor* editor, int line); // 0-based
// The lines of the enabled breakpoints: those the machine stops on.
std::vector<int> BreakpointLines(SourceEditor* editor);
// Every breakpoint's line with whether it is enabled.
std::vector<std::pair<int, bool>> MarkedBreakpoints(SourceEditor* editor);
// The line's breakpoint, where it has one, enabled or disabled.
void EnableBreakpoint(SourceEditor* editor, int line, bool enabled);
void RemoveBreakpoint(SourceEditor* editor, int line);
// From a line of one editor to a line of the same or another.
void MoveBreakpoint(SourceEditor* from, int fromLine, SourceEditor* to, int toLine);

void ShowArrow(SourceEditor* editor, int line);
void HideArrow(SourceEditor* editor);

// Each (0-based line, text) in the code margin, until the text changes.
void ShowCode(SourceEditor* editor, const std::vector<std::pair<int, QString>>& lines);
void HideCode(SourceEditor* editor);
bool ShowsCode(SourceEditor* editor);

} // namespace DebugMargins
