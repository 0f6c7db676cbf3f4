#pragma once

#include "debugging/BreakCondition.h"
#include "debugging/BreakpointList.h"
#include "debugging/DebugEngine.h"

#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The list's breakpoints in one session's machine: where each enabled one is as linear
// addresses (a logical address through its segment, a physical one through the page tables,
// an int's handler as its vector names it; each when it is placed, at each command, again after
// each of the programs' mov cr0, mov cr3, lgdt and lidt lines, and at each stop the program runs
// on from), which stops of the engine they ask for, with their
// conditions, their hits counted, and what such a stop says for the status bar.
class BreakpointSession {
public:
    // Both outlive this.
    BreakpointSession(BreakpointList& list, DebugEngine& engine);

    // Places the list as it is now in the stopped machine, and gives the engine the lines'
    // breakpoints (`lines`) with the list's and its watchpoints: before each command.
    void apply(std::set<std::uint32_t> lines);
    // At a stop the engine asks about (StopFilter): whether it is wanted, a line's breakpoint
    // or an entry of the list whose condition holds; each such entry counts a hit.
    bool decide();
    // What the last stop decide() wanted says, once; empty after any other stop.
    QString takeMessage() { return std::exchange(m_message, QString()); }
    // What could not be placed or cannot be done in this engine, each told once a session.
    QString takeNote() { return std::exchange(m_note, QString()); }

private:
    struct Placed {
        int number = 0;
        std::set<std::uint32_t>
            addresses; // Address, ModeChange: before these; Interrupt: the handler
        std::vector<DebugEngine::Watchpoint> watches;
        std::optional<BreakCondition> condition;
        std::string bytes; // Watch: the range's bytes at the last stop
    };

    void place();
    std::optional<Placed> placed(const BreakpointList::Entry& entry);
    // Every linear address the address has in the machine now; empty, with a note, where none.
    std::vector<std::uint32_t> linearOf(const Breakpoint& breakpoint, int number);
    std::vector<std::uint32_t> linearOfPhysical(std::uint32_t physical);
    std::optional<std::uint32_t> handlerOf(std::uint8_t vector);
    std::string watchedBytes(const Placed& placed);
    void remember();
    void note(const QString& text);
    QString lineText(std::uint32_t linear) const;
    // Where the int that entered the handler about to run is, when it is a program's.
    std::optional<std::uint32_t> callerOf(const MachineState& state);
    QString addressText(const Breakpoint& breakpoint) const;
    // The entry stopped the machine: what it says, or none where it does not stop it.
    std::optional<QString> stopText(const BreakpointList::Entry& entry, Placed& placed,
                                    std::uint32_t here);
    std::string readLinear(std::uint32_t at, std::uint32_t size);

    BreakpointList& m_list;
    DebugEngine& m_engine;
    std::set<std::uint32_t> m_lines;
    std::vector<Placed> m_placed;
    // After these the mode or the page tables may be others: the entries are placed again.
    std::set<std::uint32_t> m_replace;
    // The linear addresses of a physical one, under the CR3 and CR0 they were found with.
    struct PhysicalKey {
        std::uint32_t physical;
        std::uint32_t cr0;
        std::uint32_t cr3;
        auto operator<=>(const PhysicalKey&) const = default;
    };
    std::map<PhysicalKey, std::vector<std::uint32_t>> m_physical;
    std::set<QString> m_told;
    QString m_message;
    QString m_note;
};
