// A TCP server on 127.0.0.1 at a port the system picks, for the tests of the KISS client: the
// test accepts each connection the program makes and writes to it what the case needs (frames,
// half a frame, garbage), then closes it. Waits are for conditions, with a generous bound
// that only ends a test that hangs.
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orvanta::testing {

// The bound of every wait: reached only when something hangs.
inline constexpr std::chrono::seconds kHangBound{60};

class LoopbackServer {
  public:
    LoopbackServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 ||
            ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 4) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("no loopback server could be started");
        }
        port_ = ntohs(address.sin_port);
    }
    ~LoopbackServer() {
        Close();
        ::close(listener_);
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    std::uint16_t Port() const { return port_; }
    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }

    // Waits for the next connection; false when none came within the bound.
    bool Accept() {
        Close();
        pollfd fd{listener_, POLLIN, 0};
        if (::poll(&fd, 1, static_cast<int>(kHangBound.count() * 1000)) != 1) {
            return false;
        }
        connection_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        return connection_ >= 0;
    }
    // Writes all of `bytes` to the connection.
    bool Send(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::send(connection_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return false;
            }
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }
    // Ends the connection (the program sees it closed).
    void Close() {
        if (connection_ >= 0) {
            ::close(connection_);
            connection_ = -1;
        }
    }

  private:
    int listener_ = -1;
    int connection_ = -1;
    std::uint16_t port_ = 0;
};

// Waits until `done()` holds; false when it did not within the bound.
template <typename Condition>
bool WaitUntil(Condition done) {
    const auto end = std::chrono::steady_clock::now() + kHangBound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        ::usleep(10000);
    }
    return true;
}

}  // namespace orvanta::testing
