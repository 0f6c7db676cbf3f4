/*
 * Makes earlier stops reachable by keeping, with each stop, the old contents of the memory chunks
 * that changed on the way to it. The history holds one full copy of the watched memory, as it was
 * at the last stop. Recording or amending a stop compares the new memory with that copy, saves the
 * old bytes that differ and brings the copy up to date. Going back merges the saved bytes of the
 * later stops. The caller then writes them to the machine and reports it with the same number of
 * steps, so that copy and stops agree with the machine again.
 */
#include "debugging/StopHistory.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {

// A page of zeros, compared with in the cache: a page of memory checked against it is read once,
// against a copy of it twice.
constexpr char ZeroPage[StopHistory::PageBytes] = {};

// Of at most a page.
bool AllZero(const char* bytes, std::size_t size) {
    return std::memcmp(bytes, ZeroPage, size) == 0;
}

} // namespace

// The start is rounded down to its page, since a change to part of a page can alter the flag of
// the whole: offsets 5000 to 5100 recheck the page from 4096 up to 8192, or up to the copy's end
// if that comes first.
void StopHistory::noteZeroPages(Copy& copy, std::size_t from, std::size_t to) {
    for (std::size_t page = from / PageBytes * PageBytes; page < to; page += PageBytes)
        copy.zero[page / PageBytes] =
            AllZero(copy.bytes.data() + page, std::min(copy.bytes.size(), page + PageBytes) - page);
}

std::vector<StopHistory::Bytes>
StopHistory::Joined(const std::map<std::uint32_t, std::string_view>& chunks) {
    std::vector<Bytes> pieces;
    for (const auto& [at, bytes] : chunks) {
        // The map yields addresses in ascending order, so comparing with the last piece is enough:
        // 64-byte chunks at 1000h and 1040h make one piece of 128 bytes, and one at 10C0h starts
        // another.
        if (!pieces.empty() && pieces.back().physical + pieces.back().bytes.size() == at)
            pieces.back().bytes += bytes;
        else
            pieces.push_back({at, std::string(bytes)});
    }
    return pieces;
}

void StopHistory::clear() {
    m_stops.clear();
    m_copy.clear();
    m_kept = 0;
    m_dropped = 0;
}

// Only the areas' number, addresses and sizes count; their contents may differ.
bool StopHistory::sameAreas(const std::vector<Area>& memory) const {
    return std::equal(memory.begin(), memory.end(), m_copy.begin(), m_copy.end(),
                      [](const Area& area, const Copy& copy) {
                          return area.physical == copy.physical &&
                                 area.bytes.size() == copy.bytes.size();
                      });
}

// The count of dropped stops is left as it is, since it covers only those dropped for the budget.
void StopHistory::restart(const MachineState& machine, const std::vector<Area>& memory) {
    m_stops.clear();
    m_kept = 0;
    m_copy.clear();
    for (const Area& area : memory) {
        Copy& copy = m_copy.emplace_back();
        copy.physical = area.physical;
        copy.bytes = area.bytes;
        // Rounded up, so that a last partial page has its flag too: 5000 bytes take two.
        copy.zero.resize((copy.bytes.size() + PageBytes - 1) / PageBytes);
        noteZeroPages(copy, 0, copy.bytes.size());
    }
    m_stops.push_back({machine, {}, 0});
}

// Needs sameAreas to hold, because areas and copies are paired by index and compared over the
// copy's size.
std::vector<StopHistory::Bytes> StopHistory::takeChanges(const std::vector<Area>& memory) {
    std::vector<Bytes> before;
    for (std::size_t a = 0; a < memory.size(); ++a) {
        const char* now = memory[a].bytes.data();
        Copy& copy = m_copy[a];
        char* kept = copy.bytes.data();
        const std::size_t size = copy.bytes.size();
        const auto& written = memory[a].written;
        // Pages and stretches both ascend, so one cursor per area moves forward only and no
        // stretch is searched for twice.
        auto stretch = written ? written->begin() : std::vector<Stretch>::const_iterator();
        for (std::size_t page = 0; page < size; page += PageBytes) {
            const std::size_t pageEnd = std::min(size, page + PageBytes);
            if (written) {
                // A page in a hole of the file reads as zeros: unchanged if it was all zero.
                const std::uint64_t from = std::uint64_t(copy.physical) + page;
                while (stretch != written->end() && stretch->to <= from)
                    ++stretch;
                // With stretches 0 to 3000h and 8000h to 9000h, the page at 5000h has passed the
                // first and ends before the second, so it lies in a hole.
                const bool inHole =
                    stretch == written->end() || stretch->from >= from + (pageEnd - page);
                // A page in a hole whose copy is not all zero has changed to zeros, and must go on
                // to the comparison for its old bytes to be saved.
                if (inHole && copy.zero[page / PageBytes])
                    continue;
            }
            // Nine in ten of the pages compared hold zeros after the BIOS: the copy's zero pages
            // are not read.
            if (copy.zero[page / PageBytes]
                    ? AllZero(now + page, pageEnd - page)
                    : std::memcmp(now + page, kept + page, pageEnd - page) == 0)
                continue;
            for (std::size_t chunk = page; chunk < pageEnd; chunk += ChunkBytes) {
                const std::size_t length = std::min(pageEnd, chunk + ChunkBytes) - chunk;
                if (std::memcmp(now + chunk, kept + chunk, length) == 0)
                    continue;
                const auto at = static_cast<std::uint32_t>(copy.physical + chunk);
                // A chunk right after the last one changed lengthens it.
                if (!before.empty() && before.back().physical + before.back().bytes.size() == at)
                    before.back().bytes.append(kept + chunk, length);
                else
                    before.push_back({at, std::string(kept + chunk, length)});
            }
            // Only now that the old bytes of the changed chunks are saved may the copy be
            // overwritten.
            std::memcpy(kept + page, now + page, pageEnd - page);
            noteZeroPages(copy, page, pageEnd);
        }
    }
    return before;
}

std::size_t StopHistory::SizeOf(const std::vector<Bytes>& pieces) {
    std::size_t size = 0;
    for (const Bytes& piece : pieces)
        size += piece.bytes.size();
    return size;
}

void StopHistory::record(const MachineState& machine, const std::vector<Area>& memory) {
    if (!sameAreas(memory))
        return restart(machine, memory);
    // Taking the changes also moves the copy on to this stop, so it has to happen exactly once per
    // stop.
    Stop stop{machine, takeChanges(memory), 0};
    stop.bytes = SizeOf(stop.before);
    m_kept += stop.bytes;
    m_stops.push_back(std::move(stop));
    keepWithinBudget();
}

void StopHistory::amend(const MachineState& machine, const std::vector<Area>& memory) {
    if (m_stops.empty() || !sameAreas(memory))
        return restart(machine, memory);
    // Done for the first stop too, though its result is not used there: the copy must take in the
    // change, or the next stop would record it as its own.
    std::vector<Bytes> changed = takeChanges(memory);
    Stop& stop = m_stops.back();
    stop.machine = machine;
    // The first stop has none before it to go back to.
    if (m_stops.size() == 1)
        return;
    // Where the stop already keeps a chunk, that one is its state at the stop before.
    std::map<std::uint32_t, std::string_view> chunks;
    // The stop's own pieces come first because try_emplace keeps the first entry for an address. A
    // run at 1040h of 128 bytes is cut into chunks at 1040h and 1080h, the steps in which
    // takeChanges compared them.
    for (const std::vector<Bytes>* pieces : {&stop.before, &changed})
        for (const Bytes& run : *pieces)
            for (std::size_t offset = 0; offset < run.bytes.size(); offset += ChunkBytes)
                chunks.try_emplace(static_cast<std::uint32_t>(run.physical + offset),
                                   std::string_view(run.bytes).substr(offset, ChunkBytes));
    // The chunks are views into stop.before and changed, so they are copied out before stop.before
    // is replaced.
    std::vector<Bytes> before = Joined(chunks);
    m_kept -= stop.bytes;
    stop.before = std::move(before);
    stop.bytes = SizeOf(stop.before);
    m_kept += stop.bytes;
    keepWithinBudget();
}

// Ends at the latest with the current stop alone, which then keeps no bytes: a single change
// larger than the budget costs all the stops before it.
void StopHistory::keepWithinBudget() {
    while (m_kept > m_budget && m_stops.size() > 1)
        dropOldest();
}

void StopHistory::dropOldest() {
    // The oldest stop keeps no bytes, so removing it leaves m_kept as it was.
    m_stops.pop_front();
    // The new oldest stop has no stop before it to go back to.
    Stop& oldest = m_stops.front();
    m_kept -= oldest.bytes;
    oldest.before.clear();
    oldest.bytes = 0;
    ++m_dropped;
}

StopHistory::Return StopHistory::back(int steps) const {
    const std::size_t target = m_stops.size() - 1 - static_cast<std::size_t>(steps);
    // Each chunk as the oldest stop after the target kept it: that is its state at the target.
    std::map<std::uint32_t, std::string_view> chunks;
    // With five stops and two steps the target is index 2, and stops 3 and 4 are merged. A chunk
    // both of them kept is taken from stop 3, which holds it as it was at stop 2.
    for (std::size_t i = target + 1; i < m_stops.size(); ++i)
        for (const Bytes& run : m_stops[i].before)
            for (std::size_t offset = 0; offset < run.bytes.size(); offset += ChunkBytes)
                chunks.try_emplace(static_cast<std::uint32_t>(run.physical + offset),
                                   std::string_view(run.bytes).substr(offset, ChunkBytes));
    return {m_stops[target].machine, Joined(chunks)};
}

void StopHistory::wentBack(int steps) {
    // Worked out before any stop is removed, since it reads the bytes kept by the very stops that
    // go.
    const Return written = back(steps);
    for (const Bytes& piece : written.memory)
        for (Copy& copy : m_copy) {
            // A piece may run on from one area into the next where they touch.
            const std::uint64_t from = std::max<std::uint64_t>(piece.physical, copy.physical);
            const std::uint64_t to = std::min<std::uint64_t>(piece.physical + piece.bytes.size(),
                                                             copy.physical + copy.bytes.size());
            if (from < to) {
                std::memcpy(copy.bytes.data() + (from - copy.physical),
                            piece.bytes.data() + (from - piece.physical), to - from);
                noteZeroPages(copy, from - copy.physical, to - copy.physical);
            }
        }
    // The target becomes the last stop and retains its own earlier bytes, so going further back
    // still works.
    for (int i = 0; i < steps; ++i) {
        m_kept -= m_stops.back().bytes;
        m_stops.pop_back();
    }
}

std::vector<StopHistory::Area>
GuestRamAreas(std::string_view ram,
              const std::optional<std::vector<StopHistory::Stretch>>& written) {
    constexpr std::size_t DisplayFrom = 0xA0000;
    constexpr std::size_t DisplayTo = 0xC0000;
    std::vector<StopHistory::Area> areas;
    if (ram.empty())
        return areas;
    // A RAM shorter than A0000h gives one shorter area. Both areas take the whole list of
    // stretches, as these are physical addresses and takeChanges passes over those below an area.
    areas.push_back({0, ram.substr(0, DisplayFrom), written});
    if (ram.size() > DisplayTo)
        areas.push_back({static_cast<std::uint32_t>(DisplayTo), ram.substr(DisplayTo), written});
    return areas;
}
