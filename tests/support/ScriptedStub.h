#pragma once

#include <QString>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// A debug stub that answers from a script, on a thread of its own (the client waits for its
// answers in the test's thread): for the timing faults the emulator cannot be made to show, an
// answer that comes late or in pieces. It takes one connection; each step waits for its request
// (a packet's text, or "\x03" for the break byte) and sends its answer in chunks, each after
// its delay. Every wait is bounded; the thread ends with the script or the bound.
class ScriptedStub {
public:
    struct Chunk {
        int delayMs;
        std::string bytes;
    };
    struct Step {
        std::string request;
        std::vector<Chunk> answer;
    };

    // A whole packet as the protocol frames it.
    static std::string Frame(const std::string& text) {
        unsigned sum = 0;
        for (const char c : text)
            sum += static_cast<unsigned char>(c);
        char checksum[3];
        std::snprintf(checksum, sizeof checksum, "%02x", sum & 0xFF);
        return "$" + text + "#" + checksum;
    }

    ScriptedStub(const QString& path, std::vector<Step> script) : m_script(std::move(script)) {
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = path.toLocal8Bit();
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", name.constData());
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 1) != 0)
            return;
        m_thread = std::thread([this] { serve(); });
    }

    ~ScriptedStub() {
        m_ending = true;
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_listener);
    }

    // Every request came, in the script's order, and every answer went. The last answer may have
    // reached the client a moment before the script's thread took note: waits (bounded) for it.
    bool done() const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(BoundMs);
        while (!m_over && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return m_done;
    }

private:
    static constexpr int BoundMs = 15000;

    bool readable(int fd) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(BoundMs);
        while (!m_ending && std::chrono::steady_clock::now() < deadline) {
            pollfd wanted{fd, POLLIN, 0};
            if (::poll(&wanted, 1, 50) > 0)
                return true;
        }
        return false;
    }

    // The next request: a packet's text (its acknowledgement sent), or the break byte.
    bool request(int fd, std::string& input, std::string& taken) {
        for (;;) {
            while (!input.empty() && input[0] == '+')
                input.erase(0, 1);
            if (!input.empty() && input[0] == '\x03') {
                input.erase(0, 1);
                taken = "\x03";
                return true;
            }
            const std::size_t hash = input.find('#');
            if (!input.empty() && input[0] == '$' && hash != std::string::npos &&
                input.size() >= hash + 3) {
                taken = input.substr(1, hash - 1);
                input.erase(0, hash + 3);
                return ::write(fd, "+", 1) == 1;
            }
            if (!readable(fd))
                return false;
            char buffer[4096];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0)
                return false;
            input.append(buffer, static_cast<std::size_t>(n));
        }
    }

    void serve() {
        if (!readable(m_listener)) {
            m_over = true;
            return;
        }
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            m_over = true;
            return;
        }
        std::string input;
        bool followed = true;
        for (const Step& step : m_script) {
            std::string taken;
            if (!request(fd, input, taken) || taken != step.request) {
                followed = false;
                break;
            }
            for (const Chunk& chunk : step.answer) {
                std::this_thread::sleep_for(std::chrono::milliseconds(chunk.delayMs));
                if (::write(fd, chunk.bytes.data(), chunk.bytes.size()) !=
                    ssize_t(chunk.bytes.size()))
                    followed = false;
            }
        }
        m_done = followed;
        m_over = true;
        // The client may still be reading the last answer: the socket stays until the end.
        while (!m_ending)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ::close(fd);
    }

    std::vector<Step> m_script;
    int m_listener = -1;
    std::thread m_thread;
    std::atomic<bool> m_ending = false;
    std::atomic<bool> m_done = false;
    std::atomic<bool> m_over = false; // the script ran to its end or broke off
};
