/*
 * Turns the stopped machine's instruction address into a source line, or into a CS:IP text when
 * the programs have no line there.
 */
#include "debugging/DebugEngine.h"

#include "debugging/Translation.h"

std::optional<SourceLine> DebugEngine::currentLine() const {
    const auto here = InstructionAddress(machine());
    return here ? programs().lineAt(*here) : std::nullopt;
}

QString DebugEngine::whereText() const {
    if (currentLine())
        return {};
    const MachineState& state = machine();
    const int digits = state.codeSize() == 32 ? 8 : 4;
    // In code that is not 32-bit, an EIP of 00017C00h is shown as 7C00.
    const std::uint32_t ip = digits == 8 ? state.eip : state.eip & 0xFFFF;
    return QStringLiteral("当前位置不在程序中（CS:IP = %1:%2）")
        .arg(state.segment(Segment::CS).selector, 4, 16, QLatin1Char('0'))
        .arg(ip, digits, 16, QLatin1Char('0'))
        .toUpper();
}
