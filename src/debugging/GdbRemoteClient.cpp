/*
 * Turns each debugger operation into a text packet, sends it over the local socket and blocks
 * until the answer is in. Requests go through transact(), which frames with send(), collects with
 * waitForPacket() and turns refusals into DebugStubError. Bytes that arrive gather in m_input, and
 * takePacket() cuts packets from its front. m_running decides who reads them: while it is false
 * the waiting request does, while it is true onReadyRead() looks for the stop reply. No request is
 * possible between resume() and that stop.
 */
#include "debugging/GdbRemoteClient.h"

#include "debugging/SocketConnect.h"

#include <QDeadlineTimer>

#include <charconv>
#include <cstdio>

namespace {

std::string HexOf(std::uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

// The cast to unsigned char matters where char is signed: a byte such as 0xFF would otherwise
// shift to a negative index into Digits.
std::string HexOfBytes(std::string_view bytes) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const char byte : bytes) {
        hex.push_back(Digits[static_cast<unsigned char>(byte) >> 4]);
        hex.push_back(Digits[static_cast<unsigned char>(byte) & 0xF]);
    }
    return hex;
}

// The stub's packets hold 4000 hexadecimal digits; memory goes in pieces well below that.
constexpr std::uint32_t MemoryPiece = 1024;

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Stops at the first pair that is not hexadecimal and drops an odd last digit, so a bad answer
// shows up as too few bytes. Callers must check the length.
std::string BytesOfHex(std::string_view hex) {
    std::string bytes;
    bytes.reserve(hex.size() / 2);
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        const int high = HexDigit(hex[i]);
        const int low = HexDigit(hex[i + 1]);
        if (high < 0 || low < 0)
            break;
        bytes.push_back(static_cast<char>(high * 16 + low));
    }
    return bytes;
}

bool IsStopReply(std::string_view packet) {
    return !packet.empty() &&
           (packet[0] == 'T' || packet[0] == 'S' || packet[0] == 'W' || packet[0] == 'X');
}

} // namespace

std::optional<StubWatchHit> WatchHitOf(std::string_view reply) {
    // T05thread:01;watch:7e00; — the pairs after the signal, each ending in ';'.
    if (reply.size() < 3 || reply[0] != 'T')
        return std::nullopt;
    // Skips 'T' and the two signal digits. In the example above, thread is passed over as a key of
    // no interest, then watch gives a Write hit at 0x7E00.
    std::size_t at = 3;
    while (at < reply.size()) {
        const std::size_t colon = reply.find(':', at);
        const std::size_t end = reply.find(';', at);
        if (colon == std::string_view::npos || (end != std::string_view::npos && end < colon))
            return std::nullopt;
        const std::string_view key = reply.substr(at, colon - at);
        const std::string_view value = reply.substr(
            colon + 1, (end == std::string_view::npos ? reply.size() : end) - colon - 1);
        std::optional<StubWatch::Type> type;
        if (key == "watch")
            type = StubWatch::Type::Write;
        else if (key == "rwatch")
            type = StubWatch::Type::Read;
        else if (key == "awatch")
            type = StubWatch::Type::Access;
        if (type) {
            std::uint32_t address = 0;
            const auto [last, error] =
                std::from_chars(value.data(), value.data() + value.size(), address, 16);
            // The whole value must be a hexadecimal number that fits 32 bits; trailing characters,
            // an empty value or an overflow give no hit.
            if (error != std::errc() || last != value.data() + value.size())
                return std::nullopt;
            return StubWatchHit{*type, address};
        }
        if (end == std::string_view::npos)
            break;
        at = end + 1;
    }
    return std::nullopt;
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> WatchPieces(std::uint32_t linear,
                                                                 std::uint32_t length) {
    constexpr std::uint64_t Page = 4096;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pieces;
    std::uint64_t at = linear;
    // The end is held in 64 bits so that a range reaching the top of the 4 GiB space does not wrap
    // to a small number. A length of 0 gives no pieces.
    const std::uint64_t end = std::uint64_t(linear) + length;
    while (at < end) {
        std::uint64_t size = Page;
        // Halves from a page down to the largest size that is aligned here and does not pass the
        // end. Seven bytes at 0x7C01 become 1 at 0x7C01, 2 at 0x7C02 and 4 at 0x7C04. Size 1 fits
        // at any address, so the loop advances each time.
        while (size > 1 && (at % size != 0 || at + size > end))
            size /= 2;
        pieces.emplace_back(static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(size));
        at += size;
    }
    return pieces;
}

GdbRemoteClient::GdbRemoteClient(QObject* parent) : QObject(parent) {
    connect(&m_socket, &QLocalSocket::readyRead, this, &GdbRemoteClient::onReadyRead);
    connect(&m_socket, &QLocalSocket::disconnected, this, &GdbRemoteClient::onDisconnected);
}

GdbRemoteClient::~GdbRemoteClient() {
    // Cut the slots off before aborting: the socket's disconnected signal would otherwise reach
    // onDisconnected() and emit lost() from an object being destroyed.
    m_socket.disconnect(this);
    m_socket.abort();
}

void GdbRemoteClient::fail(const QString& reason) const {
    throw DebugStubError(QStringLiteral("调试桩 %1：%2").arg(m_path, reason).toStdString());
}

void GdbRemoteClient::connectTo(const QString& socketPath, int timeoutMs) {
    m_path = socketPath;
    // Bytes left from an earlier connection must not be taken for answers on this one.
    m_input.clear();
    m_running = false;
    QString reason;
    if (!ConnectWithin(m_socket, socketPath, QDeadlineTimer(timeoutMs), &reason))
        fail(QStringLiteral("无法连接（%1）").arg(reason));
}

// A close asked for by the caller is not a loss, so the slots are detached while the socket aborts
// and lost() stays silent. They are attached again afterwards so that connectTo() can be used once
// more on the same object.
void GdbRemoteClient::close() {
    m_running = false;
    m_socket.disconnect(this);
    m_socket.abort();
    connect(&m_socket, &QLocalSocket::readyRead, this, &GdbRemoteClient::onReadyRead);
    connect(&m_socket, &QLocalSocket::disconnected, this, &GdbRemoteClient::onDisconnected);
}

bool GdbRemoteClient::isConnected() const {
    return m_socket.state() == QLocalSocket::ConnectedState;
}

// Frames the packet as $packet#checksum, the checksum being the byte sum modulo 256 in two digits:
// "s" goes out as $s#73. Nothing is escaped here, so a packet must not contain '$', '#' or '}';
// the hexadecimal and plain text sent by this class do not.
void GdbRemoteClient::send(std::string_view packet) {
    unsigned sum = 0;
    for (const char c : packet)
        sum += static_cast<unsigned char>(c);
    char checksum[3];
    std::snprintf(checksum, sizeof checksum, "%02x", sum & 0xFF);
    std::string frame = "$";
    frame += packet;
    frame += '#';
    frame += checksum;
    if (m_socket.write(frame.data(), static_cast<qint64>(frame.size())) != qint64(frame.size()))
        fail(QStringLiteral("写入失败（%1）").arg(m_socket.errorString()));
    m_socket.flush();
}

// Takes the next whole packet out of what has arrived, acknowledging it; acknowledgements of
// ours are skipped. Returns false while no packet is complete.
bool GdbRemoteClient::takePacket(std::string& packet) {
    const std::size_t start = m_input.find('$');
    if (start == std::string::npos) {
        m_input.clear(); // only acknowledgements
        return false;
    }
    const std::size_t hash = m_input.find('#', start);
    // The '#' is followed by two checksum digits; until both are in, m_input is left as it is and
    // a later call starts over from the '$'.
    if (hash == std::string::npos || m_input.size() < hash + 3)
        return false;
    packet.clear();
    for (std::size_t i = start + 1; i < hash; ++i) {
        const char c = m_input[i];
        // '}' marks an escaped byte, sent with bit 0x20 flipped: '}' and 0x03 give '#'. In a run,
        // '*' is followed by the count as a character: "0* " gives "0000", since a space is 32 and
        // 32 - 29 = 3 more.
        if (c == '}' && i + 1 < hash) {
            packet.push_back(static_cast<char>(m_input[++i] ^ 0x20));
        } else if (c == '*' && i + 1 < hash && !packet.empty()) {
            // run-length: the previous character, (count - 29) more times
            packet.append(static_cast<std::size_t>(static_cast<unsigned char>(m_input[++i]) - 29),
                          packet.back());
        } else {
            packet.push_back(c);
        }
    }
    // Only this packet and what came before it go; a following packet that arrived with it stays
    // for the next call.
    m_input.erase(0, hash + 3);
    m_socket.write("+", 1);
    m_socket.flush();
    return true;
}

std::string GdbRemoteClient::waitForPacket() {
    const QDeadlineTimer deadline(ReplyTimeoutMs);
    std::string packet;
    // The buffer is tried before the socket's state, so an answer that arrived whole just before a
    // disconnection is still delivered. The deadline covers the entire wait, not each read.
    while (!takePacket(packet)) {
        if (m_socket.state() != QLocalSocket::ConnectedState)
            fail(QStringLiteral("连接已断开"));
        if (deadline.hasExpired())
            fail(QStringLiteral("%1 秒内没有应答").arg(ReplyTimeoutMs / 1000));
        // Read here, not in onReadyRead: inside a readyRead slot (a stop being handled) Qt does
        // not emit readyRead again.
        m_socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
        m_input += m_socket.readAll().toStdString();
    }
    return packet;
}

std::string GdbRemoteClient::transact(std::string_view packet) {
    // While the program runs, the next packet due is its stop reply, which a request would mistake
    // for its own answer.
    if (m_running)
        fail(QStringLiteral("程序正在运行"));
    send(packet);
    const std::string reply = waitForPacket();
    // Three characters tell an error such as E14 from data: hexadecimal memory or registers that
    // begin with E always have an even number of digits.
    if (reply.size() == 3 && reply[0] == 'E')
        fail(QStringLiteral("拒绝了请求 %1（错误 %2）")
                 .arg(QString::fromStdString(std::string(packet.substr(0, packet.find(',')))),
                      QString::fromStdString(reply.substr(1))));
    return reply;
}

StubRegisters GdbRemoteClient::readRegisters() {
    const std::string bytes = BytesOfHex(transact("g"));
    if (bytes.size() < RegisterCount * 4)
        fail(QStringLiteral("寄存器应答太短（%1 字节）").arg(bytes.size()));
    // Each register is four bytes, lowest first, so the loop goes from the highest byte down: 00
    // 7c 00 00 reads as 0x7C00.
    const auto word = [&bytes](int i) {
        std::uint32_t value = 0;
        for (int b = 3; b >= 0; --b)
            value =
                value << 8 | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i * 4 + b)]);
        return value;
    };
    StubRegisters registers;
    for (int i = 0; i < RegisterCount; ++i)
        registers.values[static_cast<std::size_t>(i)] = word(i);
    // After GS, QEMU's answer holds FS's, GS's and the kernel GS's bases, then CR0, CR2, CR3 and
    // CR4 (its target description names other registers there; the answer is what counts).
    // CR0's extension-type bit is set on every processor QEMU emulates: without it, the words
    // are something else, and the control registers are not taken.
    constexpr int CR0Word = RegisterCount + 3;
    constexpr std::uint32_t ExtensionType = 0x10;
    // The length test covers four words from CR0 on. The 0 put in second place stands for CR1,
    // which the answer does not hold, so that the index in control is the register's number.
    if (bytes.size() >= (CR0Word + 4) * 4 && (word(CR0Word) & ExtensionType))
        registers.control = {word(CR0Word), 0, word(CR0Word + 1), word(CR0Word + 2),
                             word(CR0Word + 3)};
    return registers;
}

std::string GdbRemoteClient::readMemory(std::uint32_t linear, std::uint32_t size) {
    // Asks again from wherever the last answer ended, so a short answer is continued rather than
    // refused: 2500 bytes take requests of 1024, 1024 and 452. An empty answer has to throw, as
    // the loop would never end.
    std::string memory;
    while (memory.size() < size) {
        const std::uint32_t at = linear + static_cast<std::uint32_t>(memory.size());
        const std::uint32_t count =
            std::min<std::uint32_t>(MemoryPiece, size - std::uint32_t(memory.size()));
        const std::string bytes = BytesOfHex(transact("m" + HexOf(at) + "," + HexOf(count)));
        if (bytes.empty())
            fail(QStringLiteral("无法读取内存 %1").arg(at, 5, 16, QLatin1Char('0')));
        memory += bytes;
    }
    memory.resize(size);
    return memory;
}

// Goes out piece by piece, each confirmed before the next; a refusal part way leaves the earlier
// pieces written.
void GdbRemoteClient::writeMemory(std::uint32_t linear, std::string_view bytes) {
    for (std::size_t done = 0; done < bytes.size(); done += MemoryPiece) {
        const std::string_view piece = bytes.substr(done, MemoryPiece);
        const std::uint32_t at = linear + static_cast<std::uint32_t>(done);
        if (transact("M" + HexOf(at) + "," + HexOf(std::uint32_t(piece.size())) + ":" +
                     HexOfBytes(piece)) != "OK")
            fail(QStringLiteral("无法写入内存 %1").arg(at, 5, 16, QLatin1Char('0')));
    }
}

// Packs each value lowest byte first, the order readRegisters() unpacks. The control registers are
// not sent.
void GdbRemoteClient::writeRegisters(const StubRegisters& registers) {
    std::string bytes;
    for (const std::uint32_t value : registers.values)
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<char>(value >> (8 * i)));
    if (transact("G" + HexOfBytes(bytes)) != "OK")
        fail(QStringLiteral("无法写入寄存器"));
}

// The mode belongs to the stub and outlasts a request, so it must be switched back on failure too:
// otherwise later linear reads and breakpoint work would go on in physical mode.
template <typename Access> void GdbRemoteClient::physically(Access access) {
    if (transact("Qqemu.PhyMemMode:1") != "OK")
        fail(QStringLiteral("不支持按物理地址访问内存"));
    try {
        access();
    } catch (const DebugStubError&) {
        // Linear addresses again for whatever comes next, if the stub still answers.
        if (isConnected())
            static_cast<void>(transact("Qqemu.PhyMemMode:0"));
        throw;
    }
    if (transact("Qqemu.PhyMemMode:0") != "OK")
        fail(QStringLiteral("无法回到按线性地址访问内存"));
}

std::string GdbRemoteClient::readPhysicalMemory(std::uint32_t physical, std::uint32_t size) {
    std::string memory;
    physically([&] { memory = readMemory(physical, size); });
    return memory;
}

void GdbRemoteClient::writePhysicalMemory(std::uint32_t physical, std::string_view bytes) {
    physically([&] { writeMemory(physical, bytes); });
}

// Z0 is a software breakpoint and the final 1 its kind, the one-byte int3 on x86: 0x7C00 gives
// "Z0,7c00,1".
void GdbRemoteClient::insertBreakpoint(std::uint32_t linear) {
    if (transact("Z0," + HexOf(linear) + ",1") != "OK")
        fail(QStringLiteral("不支持断点"));
}

void GdbRemoteClient::removeBreakpoint(std::uint32_t linear) {
    if (transact("z0," + HexOf(linear) + ",1") != "OK")
        fail(QStringLiteral("不支持断点"));
}

namespace {

// The values of StubWatch::Type are the protocol's own digits, so a write watch of 2 bytes at
// 0x7E00 becomes "Z2,7e00,2". Removal has to repeat the type, address and length of the insertion.
std::string WatchPacket(char verb, const StubWatch& watch) {
    return std::string(1, verb) + std::to_string(static_cast<int>(watch.type)) + "," +
           HexOf(watch.linear) + "," + HexOf(watch.length);
}

} // namespace

void GdbRemoteClient::insertWatchpoint(const StubWatch& watch) {
    if (transact(WatchPacket('Z', watch)) != "OK")
        fail(QStringLiteral("不支持监视点"));
}

void GdbRemoteClient::removeWatchpoint(const StubWatch& watch) {
    if (transact(WatchPacket('z', watch)) != "OK")
        fail(QStringLiteral("不支持监视点"));
}

// The stop reply is the answer to the request itself, so it is used up here: stopped() is not
// emitted and watchHit() keeps its earlier value.
void GdbRemoteClient::step() {
    const std::string reply = transact("s");
    if (!IsStopReply(reply))
        fail(QStringLiteral("单步的应答无法识别"));
}

// Sends without waiting, since the answer comes only when the program stops. If sending throws,
// m_running stays false and requests remain possible.
void GdbRemoteClient::resume() {
    if (m_running)
        return;
    send("c");
    m_running = true;
    m_watchHit.reset();
}

// m_running stays true here; it is the stop reply, handled in onReadyRead(), that clears it.
void GdbRemoteClient::interrupt() {
    if (!m_running)
        return;
    // A bare byte 3, outside any packet, is the protocol's break.
    m_socket.write("\x03", 1);
    m_socket.flush();
}

void GdbRemoteClient::onReadyRead() {
    m_input += m_socket.readAll().toStdString();
    if (!m_running)
        return; // a request of ours is waiting for it
    std::string packet;
    // The state is settled before stopped() is emitted, because a slot may send requests or resume
    // at once. The condition is checked again after the slot: if it resumed, the loop goes on,
    // otherwise the rest stays buffered. Packets other than stop replies are dropped while
    // running.
    while (m_running && takePacket(packet)) {
        if (IsStopReply(packet)) {
            m_running = false;
            m_watchHit = WatchHitOf(packet);
            emit stopped();
        }
    }
}

void GdbRemoteClient::onDisconnected() {
    m_running = false;
    emit lost(QStringLiteral("调试桩 %1：连接已断开").arg(m_path));
}
