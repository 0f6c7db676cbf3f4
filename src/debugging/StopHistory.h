#pragma once

#include "debugging/MachineState.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The stops of a session, kept for going back to one: at each, the whole machine state and, of
// the memory watched, what changed since the stop before, as it was before. Memory is compared
// page by page against a copy of it as it was at the last stop (memcmp, which compares a page
// at the memory's speed), and a changed page is kept by the chunks of it that changed, so that
// a stop that pushed a word keeps one chunk. The earlier bytes kept stay within a budget; the
// oldest stops go first when it is full.
class StopHistory {
public:
    static constexpr std::size_t DefaultBudget = std::size_t{64} << 20;
    static constexpr std::size_t PageBytes = 4096;
    static constexpr std::size_t ChunkBytes = 64;

    // Physical addresses from `from` up to `to`.
    struct Stretch {
        std::uint32_t from = 0;
        std::uint32_t to = 0;
    };
    // A stretch of physical memory as it is at a stop.
    struct Area {
        std::uint32_t physical = 0;
        std::string_view bytes;
        // Where its bytes may be other than zero, in ascending order, when that is known (the
        // RAM file's data, outside which it has holes): a page outside them that was all zero is
        // not compared. None: every page is.
        std::optional<std::vector<Stretch>> written;
    };
    // Bytes to be written back at a physical address.
    struct Bytes {
        std::uint32_t physical = 0;
        std::string bytes;
        bool operator==(const Bytes&) const = default;
    };
    // What makes the machine what it was at an earlier stop: its memory, then its registers.
    struct Return {
        MachineState machine;
        std::vector<Bytes> memory; // in ascending addresses, no two touching
    };

    explicit StopHistory(std::size_t budget = DefaultBudget) : m_budget(budget) {}

    // A stop, with the memory watched as it is now. The areas are the same stretches at every
    // stop; where they are not (the RAM was mapped since), the stops before are forgotten.
    void record(const MachineState& machine, const std::vector<Area>& memory);
    // The machine was changed in place at the current stop (a register or memory written from
    // outside): it is that stop's from now on, and what the memory held before the change is
    // kept with it, so that going back from here undoes the change too.
    void amend(const MachineState& machine, const std::vector<Area>& memory);
    void clear();

    // The stops kept, the oldest first and the current one last.
    int size() const { return static_cast<int>(m_stops.size()); }
    const MachineState& machine(int index) const {
        return m_stops[static_cast<std::size_t>(index)].machine;
    }
    // The bytes kept of earlier stops' memory, within the budget.
    std::size_t keptBytes() const { return m_kept; }
    std::size_t budget() const { return m_budget; }
    // Stops forgotten for the budget since the last clear.
    int dropped() const { return m_dropped; }

    // What to write to be back `steps` stops before the current one (0 < steps < size()).
    Return back(int steps) const;
    // The machine is back `steps` stops: the stops after that one are forgotten, since the
    // program may go elsewhere from there, and the memory is taken to be as back() gave it.
    void wentBack(int steps);

private:
    struct Stop {
        MachineState machine;
        // The memory at the stop before, where it differed from this stop's.
        std::vector<Bytes> before;
        std::size_t bytes = 0;
    };
    struct Copy {
        std::uint32_t physical = 0;
        std::string bytes;
        std::vector<bool> zero; // by page: all its bytes are zero
    };

    bool sameAreas(const std::vector<Area>& memory) const;
    // The watched memory taken as the first stop's, the stops before forgotten.
    void restart(const MachineState& machine, const std::vector<Area>& memory);
    // What changed in the memory since the copy, as the copy held it; the copy is then the
    // memory as it is now.
    std::vector<Bytes> takeChanges(const std::vector<Area>& memory);
    void keepWithinBudget();
    // Chunks by address joined where they touch.
    static std::vector<Bytes> Joined(const std::map<std::uint32_t, std::string_view>& chunks);
    static std::size_t SizeOf(const std::vector<Bytes>& pieces);
    // Notes which of the copy's pages from `from` up to `to` (offsets in it) are all zero.
    static void noteZeroPages(Copy& copy, std::size_t from, std::size_t to);
    void dropOldest();

    std::size_t m_budget;
    std::deque<Stop> m_stops;
    std::vector<Copy> m_copy; // the watched memory at the last stop
    std::size_t m_kept = 0;
    int m_dropped = 0;
};

// The guest's RAM as the run maps it (from physical address 0), less the stretch from A0000h to
// BFFFFh, where the machine sees display memory instead. From C0000h to the first megabyte's end
// it sees this RAM where the BIOS shadowed its ROMs into it, and the BIOS keeps its own stack and
// data there; where a ROM is not shadowed, the RAM under it never changes. `written`: where the
// RAM's file holds data, when that is known.
std::vector<StopHistory::Area>
GuestRamAreas(std::string_view ram,
              const std::optional<std::vector<StopHistory::Stretch>>& written = std::nullopt);

// The text screen's memory is the display's, not the RAM's: a session keeps its first page of
// 80×25, where the books' programs write, read through the engine at each stop a step may have
// written it at. The stub reads it in a quarter of a millisecond; all eight pages would take one
// and a half.
constexpr std::uint32_t TextScreenAddress = 0xB8000;
constexpr std::uint32_t TextScreenKept = 0x1000;
