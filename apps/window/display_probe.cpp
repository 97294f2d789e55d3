#include "apps/window/display_probe.h"

#ifdef _WIN32

namespace orvanta {

// Windows always gives a program a desktop to show its window on.
bool DisplayAvailable(std::string_view /*platform*/) {
    return true;
}

}  // namespace orvanta

#else

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace orvanta {

namespace {

constexpr int kXTcpPortBase = 6000;
constexpr int kConnectTimeoutMs = 5000;

std::string_view Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string_view(value) : std::string_view();
}

// Connects a fresh socket to `address` within the time-out; true when the server accepted.
bool Reaches(int family, int type, int protocol, const sockaddr* address, socklen_t length) {
    const int fd = socket(family, type | SOCK_CLOEXEC | SOCK_NONBLOCK, protocol);
    if (fd < 0) {
        return false;
    }
    bool connected = connect(fd, address, length) == 0;
    if (!connected && errno == EINPROGRESS) {
        pollfd wait{fd, POLLOUT, 0};
        int error = 0;
        socklen_t size = sizeof error;
        connected = poll(&wait, 1, kConnectTimeoutMs) == 1 &&
                    getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
    }
    close(fd);
    return connected;
}

// A Unix socket by path; `abstract` puts it in the abstract name space (a leading NUL).
bool ReachesUnixSocket(std::string_view path, bool abstract) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;
    if (path.empty() || path.size() + offset >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    const auto length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() + 1);
    return Reaches(AF_UNIX, SOCK_STREAM, 0, reinterpret_cast<const sockaddr*>(&address),
                   abstract ? length - 1 : length);
}

bool ReachesTcp(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) {
        return false;
    }
    bool reached = false;
    for (const addrinfo* a = found; a != nullptr && !reached; a = a->ai_next) {
        reached = Reaches(a->ai_family, a->ai_socktype, a->ai_protocol, a->ai_addr, a->ai_addrlen);
    }
    freeaddrinfo(found);
    return reached;
}

// DISPLAY is [protocol/][host]:number[.screen]. Without a host (or with "unix") the server
// listens on a local socket, in the abstract name space or in /tmp/.X11-unix; a host is
// reached over TCP at port 6000 + number. A host that is a path names the socket itself.
bool XDisplayReachable() {
    const std::string_view display = Environment("DISPLAY");
    const std::size_t colon = display.rfind(':');
    if (colon == std::string_view::npos) {
        return false;
    }
    std::string_view host = display.substr(0, colon);
    std::string_view protocol;
    if (const std::size_t slash = host.find('/'); slash != std::string_view::npos && slash > 0) {
        protocol = host.substr(0, slash);
        host = host.substr(slash + 1);
    }
    const std::string_view rest = display.substr(colon + 1);
    int number = -1;
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
    if (ec != std::errc{} || number < 0 || (end != rest.data() + rest.size() && *end != '.')) {
        return false;
    }
    if (host.starts_with('/')) {
        return ReachesUnixSocket(host, false);
    }
    if (host.empty() || host == "unix" || protocol == "unix") {
        const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
        return ReachesUnixSocket(path, true) || ReachesUnixSocket(path, false) ||
               (host.empty() && protocol.empty() &&
                ReachesTcp("localhost", kXTcpPortBase + number));
    }
    return ReachesTcp(std::string(host), kXTcpPortBase + number);
}

// WAYLAND_DISPLAY is a socket name in XDG_RUNTIME_DIR or a path; `byDefault` is the name a
// client uses when it is not set.
bool WaylandDisplayReachable(std::string_view byDefault) {
    std::string_view name = Environment("WAYLAND_DISPLAY");
    if (name.empty()) {
        name = byDefault;
    }
    if (name.empty()) {
        return false;
    }
    if (name.starts_with('/')) {
        return ReachesUnixSocket(name, false);
    }
    const std::string_view runtime = Environment("XDG_RUNTIME_DIR");
    if (runtime.empty()) {
        return false;
    }
    return ReachesUnixSocket(std::string(runtime) + "/" + std::string(name), false);
}

}  // namespace

bool DisplayAvailable(std::string_view platform) {
    const std::string_view platforms = platform.empty() ? Environment("QT_QPA_PLATFORM") : platform;
    if (platforms.empty()) {
        return XDisplayReachable() || WaylandDisplayReachable({});
    }
    // A list of platforms separated by ";", tried in turn; each "name[:options]".
    std::size_t start = 0;
    while (start <= platforms.size()) {
        std::size_t end = platforms.find(';', start);
        if (end == std::string_view::npos) {
            end = platforms.size();
        }
        const std::string_view entry = platforms.substr(start, end - start);
        const std::string_view name = entry.substr(0, entry.find(':'));
        if (name == "xcb") {
            if (XDisplayReachable()) {
                return true;
            }
        } else if (name.starts_with("wayland")) {
            if (WaylandDisplayReachable("wayland-0")) {
                return true;
            }
        } else if (!name.empty()) {
            // offscreen, minimal, vnc, eglfs, linuxfb and the like need no display server.
            return true;
        }
        start = end + 1;
    }
    return false;
}

}  // namespace orvanta

#endif
