/*
 * Stands between the views and the debug engine, passing on its registers, programs and memory and
 * announcing changes. The views answer changed() by asking available() and then reading. Physical
 * reads try the mapped guest RAM first and the engine after that.
 */
#include "debugging/MemorySource.h"

#include "debugging/DebugEngine.h"
#include "debugging/Translation.h"

#include <stdexcept>

void MemorySource::setEngine(DebugEngine* engine) {
    m_engine = engine;
    // Sent for a null engine too, so that views find available() false and clear themselves.
    emit changed();
}

void MemorySource::stopped() {
    emit changed();
}

bool MemorySource::available() const {
    return m_engine && m_engine->state() == DebugEngine::State::Stopped;
}

// Dereferences the engine unchecked, as do the readers below that reach it; available() must hold
// first.
const MachineState& MemorySource::machine() const {
    return m_engine->machine();
}

const ProgramSet& MemorySource::programs() const {
    return m_engine->programs();
}

std::optional<std::uint32_t> MemorySource::linearOf(const Address& address) const {
    return LinearOf(m_engine->machine(), address, [this](std::uint32_t at, std::uint32_t size) {
        return m_engine->readMemory(Address::linear(at), size);
    });
}

std::string MemorySource::read(const Address& address, std::uint32_t size) const {
    return m_engine->readMemory(address, size);
}

std::string MemorySource::readPhysical(std::uint32_t address, std::uint32_t size) const {
    // Display memory and the ROMs above it are the devices', not in the RAM's file.
    constexpr std::uint64_t DevicesFrom = 0xA0000;
    constexpr std::uint64_t DevicesTo = 0x100000;
    // The sum is taken in 64 bits: FFFFFFF0 plus 20h gives 100000010, which fails the size test,
    // where 32 bits would wrap to 10h and pass it.
    const std::uint64_t end = std::uint64_t(address) + size;
    // The range must lie wholly on one side of the device area: 20h bytes at 9FFF0 end at A0010
    // and go to the engine.
    if (const QByteArrayView ram = m_guestRam ? m_guestRam() : QByteArrayView();
        end <= std::uint64_t(ram.size()) && (end <= DevicesFrom || address >= DevicesTo))
        return std::string(ram.data() + address, size);
    if (m_engine->capabilities().physicalMemory)
        return m_engine->readMemory(Address::physical(address), size);
    if (!m_engine->machine().paging())
        return m_engine->readMemory(Address::linear(address), size);
    throw std::runtime_error("此调试引擎不能按物理地址读内存，分页开启时无法查表");
}
