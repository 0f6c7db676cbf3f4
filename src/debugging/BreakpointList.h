#pragma once

#include "debugging/Address.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// A breakpoint beyond a source line's: where or on what the machine stops, as the student set it
// in the 断点 dock, the 调试命令 console or the source's context menu.
struct Breakpoint {
    enum class Kind {
        Address,    // before the instruction at an address of any space
        Interrupt,  // at the handler of an int's vector, optionally only with AH at a value
        ModeChange, // at the instruction that changes the mode
        Watch,      // after an access to a memory range
    };
    enum class Mode { Any, Protected, Real, PagingOn, PagingOff };
    enum class Access { Write, Read, Any };

    Kind kind = Kind::Address;
    // Address: the instruction's address. Watch: the range's first byte (linear or physical).
    Address address;
    std::uint32_t length = 1; // Watch: the range's bytes
    // Watch: set on a label of a source (its file's path and the label), its address found when
    // a session maps the program; empty where it was set by address.
    QString file;
    QString label;
    Access access = Access::Write;
    std::uint8_t vector = 0;        // Interrupt
    std::optional<std::uint8_t> ah; // Interrupt: only with AH at this value
    Mode mode = Mode::Any;          // ModeChange
    bool enabled = true;
    // Stops only where this holds ("ax == 5", "[ds:si] == 0"); empty: always.
    QString condition;

    bool operator==(const Breakpoint&) const = default;
};

// The session's breakpoints beyond the margins', each under a number that stays its own until it
// is deleted (the console names them by it), with how often each was hit. They outlive a session:
// the window keeps one list for the debugger across runs.
class BreakpointList : public QObject {
    Q_OBJECT
public:
    struct Entry {
        int number = 0;
        Breakpoint breakpoint;
        int hits = 0;
    };

    using QObject::QObject;

    // Its number: one more than the highest ever given.
    int add(const Breakpoint& breakpoint);
    // False where no breakpoint has the number.
    bool remove(int number);
    bool setEnabled(int number, bool enabled);
    bool setCondition(int number, const QString& condition);
    // The machine stopped on it.
    void hit(int number);
    // A new session counts its own hits.
    void resetHits();
    void clear();

    const std::vector<Entry>& entries() const { return m_entries; }
    const Entry* find(int number) const;

signals:
    // Added, removed, changed or hit.
    void changed();

private:
    Entry* entry(int number);

    std::vector<Entry> m_entries;
    int m_last = 0;
};
