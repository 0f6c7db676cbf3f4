#include "debugging/FileData.h"
#include "debugging/StopHistory.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <string>
#include <vector>

namespace {

// Two stretches of memory, as the guest's RAM below and above the display's hole.
struct Memory {
    std::string low = std::string(3 * StopHistory::PageBytes, '\0');
    std::string high = std::string(2 * StopHistory::PageBytes + 100, '\x55');
    static constexpr std::uint32_t HighAt = 0x100000;

    std::vector<StopHistory::Area> areas() const {
        return {{0, low, std::nullopt}, {HighAt, high, std::nullopt}};
    }
    // Writes back what the history gives, as the engine writes it into the machine.
    void write(const std::vector<StopHistory::Bytes>& pieces) {
        for (const StopHistory::Bytes& piece : pieces) {
            std::string& area = piece.physical >= HighAt ? high : low;
            const std::uint32_t base = piece.physical >= HighAt ? HighAt : 0;
            QVERIFY(piece.physical - base + piece.bytes.size() <= area.size());
            area.replace(piece.physical - base, piece.bytes.size(), piece.bytes);
        }
    }
    bool operator==(const Memory&) const = default;
};

MachineState MachineWith(std::uint32_t eip) {
    MachineState machine;
    machine.eip = eip;
    machine.general[0] = eip * 3;
    return machine;
}

} // namespace

class TestStopHistory : public QObject {
    Q_OBJECT
private slots:
    void keepsOnlyTheChangedChunks();
    void backGivesEachEarlierStopExactly();
    void goingBackForgetsTheStopsAfter();
    void budgetDropsTheOldestStops();
    void aChangeInPlaceIsUndoneWithItsStop();
    void otherAreasStartAgain();
    void pagesInTheFilesHolesAreNotCompared();
    void aSparseFilesData();
    void guestRamLeavesOutTheDisplay();
};

// Bytes changed in three places: one byte, a run over a chunk's edge, the last bytes of the
// second area (a page shorter than the others). What is kept is those chunks' old bytes, joined
// where they touch, and nothing of a stop that changed nothing.
void TestStopHistory::keepsOnlyTheChangedChunks() {
    StopHistory history;
    Memory memory;
    history.record(MachineWith(1), memory.areas());
    history.record(MachineWith(2), memory.areas());
    QCOMPARE(history.keptBytes(), std::size_t{0});

    const Memory before = memory;
    memory.low[5] = 'x';
    memory.low.replace(4096 + 60, 10, "0123456789"); // chunks 4096 and 4160
    memory.high.back() = 'z';                        // the short last chunk: 100 - 64 = 36 bytes
    history.record(MachineWith(3), memory.areas());
    QCOMPARE(history.size(), 3);
    QCOMPARE(history.keptBytes(), std::size_t{64 + 128 + 36});

    const StopHistory::Return back = history.back(1);
    QCOMPARE(back.machine, MachineWith(2));
    const std::vector<StopHistory::Bytes> expected{
        {0, before.low.substr(0, 64)},
        {4096, before.low.substr(4096, 128)},
        {Memory::HighAt + 8192 + 64, before.high.substr(8192 + 64)},
    };
    QCOMPARE(back.memory, expected);
}

// Random writes over many stops, some to bytes written before: going back any number of stops
// from the last gives exactly that stop's memory and machine.
void TestStopHistory::backGivesEachEarlierStopExactly() {
    StopHistory history;
    Memory memory;
    std::vector<Memory> seen;
    QRandomGenerator random(7);
    for (std::uint32_t stop = 0; stop < 40; ++stop) {
        for (int writes = random.bounded(4); writes > 0; --writes) {
            std::string& area = random.bounded(2) ? memory.low : memory.high;
            const auto at = static_cast<std::size_t>(random.bounded(int(area.size()) - 200));
            const auto length = static_cast<std::size_t>(random.bounded(1, 200));
            for (std::size_t i = 0; i < length; ++i)
                area[at + i] = static_cast<char>(random.bounded(256));
        }
        seen.push_back(memory);
        history.record(MachineWith(stop), memory.areas());
    }
    for (int steps = 1; steps < history.size(); ++steps) {
        Memory restored = memory;
        const StopHistory::Return back = history.back(steps);
        restored.write(back.memory);
        const auto target = seen.size() - 1 - static_cast<std::size_t>(steps);
        QVERIFY2(restored == seen[target], qPrintable(QString("%1 steps back").arg(steps)));
        QCOMPARE(back.machine, MachineWith(static_cast<std::uint32_t>(target)));
    }
}

// Back two stops, then on another way: the stops after the one gone back to are gone, and going
// back from the new way's stop gives the memory as it was written back.
void TestStopHistory::goingBackForgetsTheStopsAfter() {
    StopHistory history;
    Memory memory;
    history.record(MachineWith(0), memory.areas());
    memory.low[10] = 'a';
    history.record(MachineWith(1), memory.areas());
    const Memory atOne = memory;
    memory.low[10] = 'b';
    memory.high[0] = 'b';
    history.record(MachineWith(2), memory.areas());
    memory.low[5000] = 'c';
    history.record(MachineWith(3), memory.areas());

    memory.write(history.back(2).memory);
    QVERIFY(memory == atOne);
    history.wentBack(2);
    QCOMPARE(history.size(), 2);
    QCOMPARE(history.machine(1), MachineWith(1));
    QCOMPARE(history.keptBytes(), std::size_t{64});

    memory.low[20] = 'd';
    history.record(MachineWith(4), memory.areas());
    // Only what the new way changed: the bytes written back are the copy's now.
    QCOMPARE(history.keptBytes(), std::size_t{128});
    Memory restored = memory;
    restored.write(history.back(1).memory);
    QVERIFY(restored == atOne);
    QCOMPARE(history.back(1).memory.size(), std::size_t{1});
}

// A budget of three chunks: the oldest stops go as more is kept, and the oldest left can still
// be gone back to; a stop that changes more than the whole budget leaves itself alone.
void TestStopHistory::budgetDropsTheOldestStops() {
    StopHistory history(3 * StopHistory::ChunkBytes);
    Memory memory;
    std::vector<Memory> seen;
    for (std::uint32_t stop = 0; stop < 6; ++stop) {
        memory.low[stop * StopHistory::ChunkBytes] = static_cast<char>('A' + stop);
        seen.push_back(memory);
        history.record(MachineWith(stop), memory.areas());
    }
    QCOMPARE(history.size(), 4);
    QCOMPARE(history.dropped(), 2);
    QCOMPARE(history.keptBytes(), 3 * StopHistory::ChunkBytes);
    QCOMPARE(history.machine(0), MachineWith(2));
    Memory restored = memory;
    restored.write(history.back(3).memory);
    QVERIFY(restored == seen[2]);

    memory.low.replace(0, 4 * StopHistory::ChunkBytes, 4 * StopHistory::ChunkBytes, 'Z');
    history.record(MachineWith(6), memory.areas());
    QCOMPARE(history.size(), 1);
    QCOMPARE(history.keptBytes(), std::size_t{0});
    QCOMPARE(history.dropped(), 6);
}

// Written in place at a stop (as the console writes), the memory and the registers are that
// stop's: going back from it undoes the write with the step, the bytes the step changed first
// kept as they were before it; at the first stop a write is simply its state.
void TestStopHistory::aChangeInPlaceIsUndoneWithItsStop() {
    StopHistory history;
    Memory memory;
    memory.low[3] = 'w';
    history.amend(MachineWith(0), memory.areas());
    QCOMPARE(history.size(), 1);
    const Memory first = memory;
    history.record(MachineWith(0), memory.areas());
    QCOMPARE(history.keptBytes(), std::size_t{0});

    memory.low[10] = 's'; // the step
    history.record(MachineWith(1), memory.areas());
    memory.low[10] = 'c';   // the console, where the step wrote
    memory.low[5000] = 'c'; // and elsewhere
    history.amend(MachineWith(7), memory.areas());
    QCOMPARE(history.size(), 3);
    QCOMPARE(history.machine(2), MachineWith(7));
    QCOMPARE(history.keptBytes(), 2 * StopHistory::ChunkBytes);
    Memory restored = memory;
    restored.write(history.back(1).memory);
    QVERIFY(restored == first);

    // Forward from the changed stop, the next stop keeps only what the program changed.
    memory.low[20] = 'n';
    history.record(MachineWith(2), memory.areas());
    QCOMPARE(history.back(1).memory.size(), std::size_t{1});
    QCOMPARE(history.back(1).memory[0].bytes[10], 'c');
}

// The RAM mapped only after the first stops: the history starts again from the stop that has it.
void TestStopHistory::otherAreasStartAgain() {
    StopHistory history;
    Memory memory;
    history.record(MachineWith(0), {});
    history.record(MachineWith(1), {});
    QCOMPARE(history.size(), 2);
    history.record(MachineWith(2), memory.areas());
    QCOMPARE(history.size(), 1);
    memory.low[0] = 'q';
    history.record(MachineWith(3), memory.areas());
    QCOMPARE(history.size(), 2);
    QCOMPARE(history.back(1).memory.size(), std::size_t{1});
}

// Where the RAM's file has holes, a page that was all zero is taken as unchanged without a
// compare: a write there (which the file system would have made data) goes unseen. A page that
// held bytes is compared though in a hole now: its zeros are a change.
void TestStopHistory::pagesInTheFilesHolesAreNotCompared() {
    constexpr std::size_t Page = StopHistory::PageBytes;
    std::string ram(4 * Page, '\0');
    ram[2 * Page] = 'h'; // page 2 holds a byte
    const auto areas = [&ram](std::vector<StopHistory::Stretch> written) {
        return std::vector<StopHistory::Area>{{0, ram, std::move(written)}};
    };
    StopHistory history;
    history.record(MachineWith(0), areas({{2 * Page, 3 * Page}}));
    ram[Page + 1] = 'a';     // page 1, outside the data
    ram[3 * Page + 7] = 'b'; // page 3, inside it
    history.record(MachineWith(1), areas({{2 * Page, 4 * Page}}));
    std::vector<StopHistory::Bytes> expected{
        {3 * Page, std::string(StopHistory::ChunkBytes, '\0')}};
    QCOMPARE(history.back(1).memory, expected);

    ram[2 * Page] = '\0'; // the file's page 2 is a hole again
    history.record(MachineWith(2), areas({{3 * Page, 4 * Page}}));
    std::string before(StopHistory::ChunkBytes, '\0');
    before[0] = 'h';
    expected = {{2 * Page, before}};
    QCOMPARE(history.back(1).memory, expected);
}

// A file of 1 MiB with bytes in one page: that page is among its data, and the file system tells
// the holes around it.
void TestStopHistory::aSparseFilesData() {
    QTemporaryDir dir;
    QFile file(dir.filePath("sparse"));
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.resize(1 << 20));
    QVERIFY(file.seek(0x80010));
    QCOMPARE(file.write("bytes", 5), qint64{5});
    QVERIFY(file.flush());
    const auto data = DataOfFile(file.handle(), 1 << 20);
    QVERIFY(data);
    std::uint64_t total = 0;
    bool holds = false;
    for (const StopHistory::Stretch& stretch : *data) {
        QVERIFY(stretch.from < stretch.to && stretch.to <= (1u << 20));
        total += stretch.to - stretch.from;
        holds = holds || (stretch.from <= 0x80010 && 0x80015 <= stretch.to);
    }
    QVERIFY(holds);
    if (total == (1u << 20))
        QSKIP("the temporary folder's file system tells no holes");
    QCOMPARE(DataOfFile(file.handle(), 0x1000)->size(), std::size_t{0});
}

void TestStopHistory::guestRamLeavesOutTheDisplay() {
    const std::string ram(0x200000, '\0');
    const std::vector<StopHistory::Area> areas = GuestRamAreas(ram);
    QCOMPARE(areas.size(), std::size_t{2});
    QCOMPARE(areas[0].physical, 0u);
    QCOMPARE(areas[0].bytes.size(), std::size_t{0xA0000});
    QCOMPARE(areas[1].physical, 0xC0000u);
    QCOMPARE(areas[1].bytes.size(), std::size_t{0x140000});
    QCOMPARE(static_cast<const void*>(areas[1].bytes.data()),
             static_cast<const void*>(ram.data() + 0xC0000));
    QVERIFY(GuestRamAreas({}).empty());
}

QTEST_GUILESS_MAIN(TestStopHistory)
#include "tst_stophistory.moc"
