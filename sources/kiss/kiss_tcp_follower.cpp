/*
 * Parses and prints KISS server addresses and, outside Windows, runs a TCP client that decodes
 * KISS bytes into frames. Run loops over Connect, which resolves the host, tries each address with
 * a non-blocking connect bounded by kConnectTimeoutMs, then reads until the peer closes, an error
 * occurs or the stop arrives. Each connection gets a fresh KissDecoder whose counts are added into
 * counts_ when that connection ends, while bytes_ and arrival_ span all connections. WaitFor is
 * the only place that blocks, so every wait can be cut short by options.stop.
 */
#include "sources/kiss/kiss_tcp_follower.h"

#include <charconv>
#include <memory>

#ifndef _WIN32
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>

#include "core/follow_stop.h"
#endif

namespace orvanta {

// ParseKissAddress refuses a colon in a host outside brackets, so a colon marks an IPv6 address
// and alone decides the brackets: host "::1" with port 8001 gives "[::1]:8001".
std::string KissAddress::Text() const {
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::optional<KissAddress> ParseKissAddress(std::string_view text) {
    KissAddress address;
    std::string_view port;
    // A leading "[" takes the bracketed form: "[::1]:8001" gives host "::1" and port text "8001".
    // The "]" must be followed by ":" and at least one more character.
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') {
            return std::nullopt;
        }
        address.host = std::string(text.substr(1, close - 1));
        port = text.substr(close + 2);
        if (address.host.find(':') == std::string::npos) {
            return std::nullopt;  // brackets hold an IPv6 address
        }
    } else {
        // The last colon splits host from port, so "example:80" gives host "example". A host still
        // holding a colon, as in "::1:80", is refused.
        const std::size_t colon = text.rfind(':');
        if (colon == std::string_view::npos) {
            return std::nullopt;
        }
        address.host = std::string(text.substr(0, colon));
        port = text.substr(colon + 1);
        if (address.host.find(':') != std::string::npos) {
            return std::nullopt;  // an IPv6 address needs its brackets
        }
    }
    // Both forms end here: an empty host, or one holding blanks, a slash or a bracket, is refused.
    if (address.host.empty() || address.host.find_first_of(" \t\r\n/[]") != std::string::npos) {
        return std::nullopt;
    }
    unsigned number = 0;
    // The port must be decimal digits that from_chars reads to the end, in 1 to 65535: "0", "80x"
    // and "70000" are each refused.
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
    if (port.empty() || ec != std::errc{} || end != port.data() + port.size() || number < 1 ||
        number > 65535) {
        return std::nullopt;
    }
    address.port = static_cast<std::uint16_t>(number);
    return address;
}

#ifndef _WIN32

namespace {

using Clock = std::chrono::system_clock;

// Owns one descriptor and closes it on destruction; a negative value holds nothing. Copying is
// deleted so that a descriptor is closed only once.
class Socket {
  public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int Get() const { return fd_; }

  private:
    int fd_;
};

std::string ErrorText(int error) {
    return std::generic_category().message(error);
}

// Waits for `fd` (none: -1) to be ready for `events`, or for the stop; the poll's result for
// `fd` (0 on a timeout), or -1 when the stop came.
int WaitFor(int fd, short events, const FollowStop* stop, int timeoutMs) {
    // Room for two entries: the watched descriptor first, when one is given, then the stop's
    // descriptor, whose index stopAt records.
    std::array<pollfd, 2> fds{};
    nfds_t n = 0;
    if (fd >= 0) {
        fds[n++] = pollfd{fd, events, 0};
    }
    const nfds_t stopAt = n;
    if (stop != nullptr) {
        fds[n++] = pollfd{stop->Descriptor(), POLLIN, 0};
    }
    for (;;) {
        // Checked before every poll, so a stop requested before the call, or during an interrupted
        // poll, returns at once.
        if (stop != nullptr && stop->Requested()) {
            return -1;
        }
        const int ready = ::poll(fds.data(), n, timeoutMs);
        // A signal that interrupts poll restarts the wait with the whole timeout again.
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        // Any event on the stop's descriptor counts as the stop, even when `fd` is ready too, so
        // the stop wins.
        if (stop != nullptr && (stop->Requested() || fds[stopAt].revents != 0)) {
            return -1;
        }
        // A timeout and a poll error other than EINTR both give 0. With no `fd` the result is 0
        // whenever the stop did not come.
        return ready <= 0 || fd < 0 ? 0 : fds[0].revents;
    }
}

// Sums each counter of one connection into the running total.
void Add(KissCounts& total, const KissCounts& more) {
    total.frames += more.frames;
    total.truncated += more.truncated;
    total.badEscapes += more.badEscapes;
    total.unknown += more.unknown;
    total.tooLong += more.tooLong;
    total.empty += more.empty;
    total.badTimestamps += more.badTimestamps;
    total.untimed += more.untimed;
}

// How long a connection may take to be made.
constexpr int kConnectTimeoutMs = 10000;

}  // namespace

// counts_ holds only the frames of finished connections, so the running connection passes its
// decoder's count as `more` and the status shows the total.
void KissTcpFollower::Tell(KissLinkStatus::State state, int retrySeconds, const std::string& reason,
                           std::int64_t more) {
    if (onStatus) {
        onStatus(KissLinkStatus{state, retrySeconds, counts_.frames + more, reason});
    }
}

bool KissTcpFollower::Connect(FrameHandler& handler, const FollowOptions& options,
                              std::string& reason) {
    // Cleared first so that Run, finding it false after this call, knows the attempt never
    // connected and keeps growing the wait.
    connected_ = false;
    Tell(KissLinkStatus::State::Connecting, 0, {});
    addrinfo hints{};
    // Either address family, stream sockets only; AI_ADDRCONFIG leaves out families the machine
    // has no address for.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(address_.port);
    if (const int error = ::getaddrinfo(address_.host.c_str(), port.c_str(), &hints, &found);
        error != 0) {
        // A failed lookup ends the attempt but returns true, so Run waits and tries again.
        reason = std::string("cannot find the host: ") + ::gai_strerror(error);
        return true;
    }
    // Frees the lookup's list on every return below.
    std::unique_ptr<addrinfo, void (*)(addrinfo*)> addresses(found, ::freeaddrinfo);
    int fd = -1;
    // Tries the addresses in order until one connects; `reason` keeps the failure of the last one
    // tried.
    for (const addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
        Socket attempt(
            ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol));
        if (attempt.Get() < 0) {
            reason = ErrorText(errno);
            continue;
        }
        if (::connect(attempt.Get(), a->ai_addr, a->ai_addrlen) != 0 && errno != EINPROGRESS) {
            reason = ErrorText(errno);
            continue;
        }
        // Waits up to 10 s for the socket to become writable, which marks the connect as finished,
        // whether or not it succeeded.
        const int ready = WaitFor(attempt.Get(), POLLOUT, options.stop, kConnectTimeoutMs);
        if (ready < 0) {
            // The stop came while connecting: false ends Run.
            return false;
        }
        int error = 0;
        socklen_t length = sizeof error;
        // Writable does not mean connected: SO_ERROR gives the outcome. When getsockopt itself
        // fails, error stays 0 and errno is shown instead.
        if (ready == 0) {
            reason = "no answer";
        } else if (::getsockopt(attempt.Get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 ||
                   error != 0) {
            reason = ErrorText(error != 0 ? error : errno);
        } else {
            // attempt closes its descriptor at the end of this iteration, so a duplicate is kept.
            // A non-negative fd also ends the loop.
            fd = ::dup(attempt.Get());
        }
    }
    if (fd < 0) {
        return true;
    }
    // Closes the connection on every return from here.
    const Socket socket(fd);
    connected_ = true;
    Tell(KissLinkStatus::State::Connected, 0, {});
    if (options.message) {
        options.message(address_.Text() + ": connected");
    }
    // Each connection's bytes are a stream of their own: nothing of one joins the next.
    KissDecoder decoder;
    std::array<std::uint8_t, 65536> buffer{};
    for (;;) {
        // No timeout: the wait lasts until data, a close, an error or the stop.
        const int ready = WaitFor(socket.Get(), POLLIN, options.stop, -1);
        if (ready < 0) {
            // On the stop, Finish settles a partly received frame and the connection's counts are
            // kept before Run ends.
            decoder.Finish();
            Add(counts_, decoder.Counts());
            return false;
        }
        const ssize_t n = ::recv(socket.Get(), buffer.data(), buffer.size(), 0);
        // A wakeup with no data ready, or an interrupted recv, just waits again.
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
            continue;
        }
        // Zero bytes mean the server closed the connection; the loop ends with that as the reason.
        if (n <= 0) {
            reason = n == 0 ? "closed by the server" : ErrorText(errno);
            break;
        }
        // Set before Feed so that frames handed on from this chunk see its arrival through
        // Arrival().
        arrival_ = Clock::now();
        bytes_ += static_cast<std::uint64_t>(n);
        // afterRead and the status update run only when this chunk completed at least one data
        // frame, not on every read.
        const std::int64_t before = decoder.Counts().frames;
        decoder.Feed(buffer.data(), static_cast<std::size_t>(n), handler);
        if (decoder.Counts().frames != before) {
            if (options.afterRead) {
                options.afterRead();
            }
            Tell(KissLinkStatus::State::Connected, 0, {}, decoder.Counts().frames);
        }
    }
    // Finish drops a frame left open when the connection ended. A rise in the truncated count
    // shows that it did, and the reason says so.
    const std::int64_t cut = decoder.Counts().truncated;
    decoder.Finish();
    if (decoder.Counts().truncated != cut) {
        reason += "; a frame cut short by it was dropped";
    }
    Add(counts_, decoder.Counts());
    // True: the connection ended without the stop, so Run tries again.
    return true;
}

ReadResult KissTcpFollower::Run(FrameHandler& handler, const FollowOptions& options) {
    // The wait starts at 1 s. After any attempt that connected, it goes back to 1 s, or to maxWait
    // when that is shorter.
    std::chrono::milliseconds wait{1000};
    for (;;) {
        std::string reason;
        if (!Connect(handler, options, reason)) {
            break;
        }
        if (connected_) {
            wait = std::min(std::chrono::milliseconds(1000), maxWait);
        }
        // Whole seconds rounded up for the message and the status: 1500 ms shows as 2 s.
        const int seconds = static_cast<int>((wait.count() + 999) / 1000);
        if (options.message) {
            options.message(address_.Text() + ": " +
                            (connected_ ? "connection lost (" : "cannot connect (") + reason +
                            "); trying again in " + std::to_string(seconds) + " s");
        }
        Tell(KissLinkStatus::State::Waiting, seconds, reason);
        // A plain sleep of `wait` that the stop cuts short.
        if (WaitFor(-1, 0, options.stop, static_cast<int>(wait.count())) < 0) {
            break;
        }
        // Doubles the next wait, capped by maxWait: with 30 s, failed attempts wait 1, 2, 4, 8 and
        // 16 s, then 30 s each.
        wait = std::min(wait * 2, maxWait);
    }
    // afterRead runs once more after the last connection.
    if (options.afterRead) {
        options.afterRead();
    }
    ReadResult result;
    result.ok = true;
    result.bytes = bytes_;
    // -1 when no byte ever arrived, otherwise the count of data frames over all connections.
    result.lastLine = bytes_ == 0 ? -1 : counts_.frames;
    result.debugText = ReadDebugText(bytes_, static_cast<std::uint64_t>(counts_.frames));
    result.skipped = counts_.SkippedText();
    return result;
}

#endif

}  // namespace orvanta
