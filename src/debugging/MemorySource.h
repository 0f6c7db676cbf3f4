#pragma once

#include "debugging/Address.h"

#include <QByteArrayView>
#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class DebugEngine;
struct MachineState;
class ProgramSet;

// The memory of the stopped machine for the views, by address space and address. A view reads
// it when it is shown and again at each stop it is told of; nothing is read for a view that is
// hidden.
class MemorySource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The engine of the session, or none when no session is stopped; must outlive its use here.
    void setEngine(DebugEngine* engine);
    // A stop: what was read may have changed.
    void stopped();
    bool available() const;

    const MachineState& machine() const;
    const ProgramSet& programs() const;
    // The address as a linear one, its descriptor read where the mode needs it; none where it
    // has none. Throws std::runtime_error with the reason when memory cannot be read.
    std::optional<std::uint32_t> linearOf(const Address& address) const;
    // Throws std::runtime_error with the reason.
    std::string read(const Address& address, std::uint32_t size) const;
    // The guest's RAM as the run maps it (empty until it does), read for physical addresses
    // in it instead of asking the engine.
    void setGuestRam(std::function<QByteArrayView()> ram) { m_guestRam = std::move(ram); }
    QByteArrayView guestRam() const { return m_guestRam ? m_guestRam() : QByteArrayView(); }
    // Physical memory for the page walk and the tables: from the guest's RAM where it holds the
    // bytes, else by physical address where the engine can read so, else by linear address
    // while paging is off (the two are then the same); throws std::runtime_error with the
    // reason otherwise.
    std::string readPhysical(std::uint32_t address, std::uint32_t size) const;

signals:
    // The machine stopped again, or the session ended (available() tells which).
    void changed();

private:
    DebugEngine* m_engine = nullptr;
    std::function<QByteArrayView()> m_guestRam;
};
