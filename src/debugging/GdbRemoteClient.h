#pragma once

#include "debugging/StubRegisters.h"

#include <QLocalSocket>
#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A failure of the debug stub: no answer in time, a refusal, the connection gone. The text
// names the socket and the reason.
class DebugStubError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A watchpoint of the stub: Z2 (write), Z3 (read), Z4 (access), at a linear address.
struct StubWatch {
    enum class Type { Write = 2, Read = 3, Access = 4 };
    Type type = Type::Write;
    std::uint32_t linear = 0;
    std::uint32_t length = 1;
    auto operator<=>(const StubWatch&) const = default;
};

// What a stop reply says of a watchpoint that stopped the program: its kind (watch, rwatch,
// awatch) and the address the stub names, that of the watchpoint, not of the access.
struct StubWatchHit {
    StubWatch::Type type = StubWatch::Type::Write;
    std::uint32_t address = 0;
    bool operator==(const StubWatchHit&) const = default;
};
std::optional<StubWatchHit> WatchHitOf(std::string_view stopReply);

// A range as watchpoints the stub takes: pieces of a power of two bytes, each aligned to its
// size and inside one 4 KiB page. QEMU 7 matches an access against a watchpoint of any length,
// but older stubs refused others, and aligned pieces cost a recent one nothing.
std::vector<std::pair<std::uint32_t, std::uint32_t>> WatchPieces(std::uint32_t linear,
                                                                 std::uint32_t length);

// A client of QEMU's debug stub speaking the GDB remote protocol itself, over the stub's Unix
// socket. Not gdb through its machine interface: gdb takes the program counter as EIP alone
// and ignores CS, so in real mode its breakpoints, steps and source lines land on the wrong
// bytes, and the i386 target description the stub sends overrides gdb's i8086 mode. The stub
// itself takes linear addresses for memory and breakpoints and reports CS and IP apart, which is
// all a real-mode debugger needs.
//
// Every answer is awaited at most ReplyTimeoutMs; only a resumed program runs without a bound,
// and its stop arrives through stopped().
class GdbRemoteClient : public QObject {
    Q_OBJECT
public:
    static constexpr int ReplyTimeoutMs = 2000;

    explicit GdbRemoteClient(QObject* parent = nullptr);
    ~GdbRemoteClient() override;

    // Waits up to `timeoutMs` for the socket to accept (QEMU makes it while starting).
    void connectTo(const QString& socketPath, int timeoutMs);
    void close();
    bool isConnected() const;
    const QString& socketPath() const { return m_path; }

    StubRegisters readRegisters();
    std::string readMemory(std::uint32_t linear, std::uint32_t size);
    // Memory by physical address, through QEMU's physical-memory mode of the stub, which is
    // left again before this returns.
    std::string readPhysicalMemory(std::uint32_t physical, std::uint32_t size);
    // The sixteen registers Register numbers, all at once: the stub takes a single register
    // ('P') only from a client that has read its target description.
    void writeRegisters(const StubRegisters& registers);
    void writeMemory(std::uint32_t linear, std::string_view bytes);
    void writePhysicalMemory(std::uint32_t physical, std::string_view bytes);
    void insertBreakpoint(std::uint32_t linear);
    void removeBreakpoint(std::uint32_t linear);
    void insertWatchpoint(const StubWatch& watch);
    void removeWatchpoint(const StubWatch& watch);
    // One instruction, with interrupts masked as the stub steps by default.
    void step();
    // Lets the program run; stopped() says when it stops.
    void resume();
    // Asks a running program to stop; stopped() follows.
    void interrupt();
    bool running() const { return m_running; }
    // The watchpoint that stopped the program that ran last; none after any other stop.
    const std::optional<StubWatchHit>& watchHit() const { return m_watchHit; }

signals:
    void stopped();
    // The stub closed the connection (the emulator ended or died).
    void lost(const QString& reason);

private:
    std::string transact(std::string_view packet);
    void send(std::string_view packet);
    std::string waitForPacket();
    bool takePacket(std::string& packet);
    void onReadyRead();
    void onDisconnected();
    [[noreturn]] void fail(const QString& reason) const;
    // Runs the access with the stub in its physical-memory mode, which is left again after it.
    template <typename Access> void physically(Access access);

    QLocalSocket m_socket;
    QString m_path;
    std::string m_input;
    bool m_running = false;
    std::optional<StubWatchHit> m_watchHit;
};
