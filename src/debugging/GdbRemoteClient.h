#pragma once

#include "debugging/StubRegisters.h"

#include <QLocalSocket>
#include <QObject>
#include <QString>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

// A failure of the debug stub: no answer in time, a refusal, the connection gone. The text
// names the socket and the reason.
class DebugStubError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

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
    // One instruction, with interrupts masked as the stub steps by default.
    void step();
    // Lets the program run; stopped() says when it stops.
    void resume();
    // Asks a running program to stop; stopped() follows.
    void interrupt();
    bool running() const { return m_running; }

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
};
