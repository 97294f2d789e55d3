#include "core/capture_log_follower.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <utility>

namespace orvanta {

namespace {

using Clock = std::chrono::system_clock;

class Descriptor {
  public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { Reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }
    void Reset(int fd = -1) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }

  private:
    int fd_;
};

std::string ErrorText(int error) {
    return std::generic_category().message(error);
}

// The bytes last read that must still stand in the log for it to be the one being read.
constexpr std::size_t kKeptBytes = 256;

// Opens a capture log for reading; -1 with `error` naming the path and the reason. A FIFO is
// opened without waiting for a writer, and stays non-blocking; other files block as usual.
int OpenLog(const std::string& path, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = path + ": " + ErrorText(errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        error = path + ": is a directory, not a capture log";
        return -1;
    }
    if (S_ISREG(st.st_mode)) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
    return fd;
}

// Empties the inotify queue: the follower only needs to know that something changed.
void Drain(int fd) {
    char events[4096];
    while (::read(fd, events, sizeof events) > 0) {
    }
}

// Waits until `input` is readable, a stop is requested or `timeoutMs` passed (-1: no limit).
// True when `input` is readable.
bool WaitFor(int input, const FollowStop* stop, int timeoutMs) {
    pollfd fds[2]{};
    nfds_t n = 0;
    if (input >= 0) {
        fds[n++] = pollfd{input, POLLIN, 0};
    }
    if (stop != nullptr) {
        fds[n++] = pollfd{stop->Descriptor(), POLLIN, 0};
    }
    if (n == 0) {
        ::usleep(static_cast<useconds_t>(timeoutMs) * 1000U);
        return false;
    }
    const int ready = ::poll(fds, n, timeoutMs);
    return ready > 0 && input >= 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

}  // namespace

FollowStop::FollowStop() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

FollowStop::~FollowStop() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void FollowStop::Request() noexcept {
    requested_.store(true, std::memory_order_release);
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(fd_, &one, sizeof one);
}

ReadResult CaptureLogFollower::Run(FrameHandler& handler, const FollowOptions& options) {
    ReadResult out;
    const bool standardInput = path_ == kStandardInputName;
    const FollowStop* stop = options.stop;
    const auto say = [&](const std::string& text) {
        if (options.message) {
            options.message(text);
        }
    };
    const auto stopRequested = [stop] { return stop != nullptr && stop->Requested(); };
    const int pollMs = static_cast<int>(std::max<std::int64_t>(1, options.pollInterval.count()));

    Descriptor log(standardInput ? -1 : OpenLog(path_, out.error));
    if (!standardInput && log.Get() < 0) {
        return out;
    }
    const int input = standardInput ? STDIN_FILENO : log.Get();
    // One watch on the log's directory reports writes to the log as well as its replacement.
    Descriptor notify;
    if (!standardInput) {
        notify.Reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
        std::filesystem::path directory = std::filesystem::path(path_).parent_path();
        if (directory.empty()) {
            directory = ".";
        }
        if (notify.Get() >= 0 &&
            ::inotify_add_watch(notify.Get(), directory.c_str(),
                                IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_CREATE | IN_DELETE |
                                    IN_MOVED_FROM | IN_MOVED_TO) < 0) {
            notify.Reset();
        }
    }

    struct stat opened {};
    if (!standardInput) {
        ::fstat(input, &opened);
    }
    // A FIFO or a device has no size and cannot be read again: it is read as it comes, and a
    // stop ends it at once.
    bool unseekable = !standardInput && !S_ISREG(opened.st_mode);
    const auto startSize = unseekable ? 0 : static_cast<std::uint64_t>(opened.st_size);
    int fd = input;
    std::uint64_t offset = 0;  // of the next byte in the open log
    bool gone = false;
    bool readAgain = false;  // the log ends here for the reader, and is read again
    bool reopen = false;     // ... as the file now named by the path
    int readErrno = 0;
    std::string kept;  // the last bytes read, up to kKeptBytes, ending at `offset`

    // A log truncated, or truncated and written again past where it was read, no longer holds
    // the bytes last read: it is read again from its start.
    const auto rewritten = [&] {
        struct stat now {};
        if (::fstat(fd, &now) == 0 && static_cast<std::uint64_t>(now.st_size) < offset) {
            say(path_ + ": the capture log was truncated; reading it again from its start");
        } else {
            std::string there(kept.size(), '\0');
            const ssize_t got =
                ::pread(fd, there.data(), there.size(), static_cast<off_t>(offset - kept.size()));
            if (got == static_cast<ssize_t>(kept.size()) && there == kept) {
                return false;
            }
            say(path_ + ": the capture log was rewritten; reading it again from its start");
        }
        ::lseek(fd, 0, SEEK_SET);
        offset = 0;
        kept.clear();
        readAgain = true;
        return true;
    };
    const auto keep = [&kept](const char* bytes, std::size_t size) {
        if (size >= kKeptBytes) {
            kept.assign(bytes + size - kKeptBytes, kKeptBytes);
            return;
        }
        kept.append(bytes, size);
        if (kept.size() > kKeptBytes) {
            kept.erase(0, kept.size() - kKeptBytes);
        }
    };

    const auto waitForChange = [&] {
        if (WaitFor(notify.Get(), stop, pollMs)) {
            Drain(notify.Get());
        }
    };

    const CaptureLogReader::Source source = [&](char* into, std::size_t capacity) -> long {
        for (;;) {
            if ((standardInput || unseekable) && stopRequested()) {
                return 0;
            }
            if (!standardInput && !unseekable && offset > 0 && rewritten()) {
                return 0;
            }
            if (standardInput) {
                if (!WaitFor(fd, nullptr, 0)) {
                    live_ = true;
                    if (stopRequested() || !WaitFor(fd, stop, -1)) {
                        return 0;
                    }
                }
            }
            // What stood in the log at the start is read apart from what was appended since, so
            // that no piece of bytes is both.
            const std::size_t room = !live_ && offset < startSize
                                         ? static_cast<std::size_t>(std::min<std::uint64_t>(
                                               capacity, startSize - offset))
                                         : capacity;
            const ssize_t got = ::read(fd, into, room);
            if (got < 0) {
                if (errno == EAGAIN && unseekable) {
                    // A writer is there, with nothing written yet.
                    live_ = true;
                    WaitFor(fd, stop, pollMs);
                    continue;
                }
                if (errno == EINTR || errno == EAGAIN) {
                    continue;
                }
                readErrno = errno;
                return -1;
            }
            if (got > 0) {
                if (!unseekable) {
                    keep(into, static_cast<std::size_t>(got));
                }
                offset += static_cast<std::uint64_t>(got);
                // Bytes past the log's size at the start were appended while it was followed.
                live_ = live_ || (!standardInput && offset > startSize);
                arrival_ = Clock::now();
                return static_cast<long>(got);
            }
            if (standardInput || stopRequested()) {
                return 0;
            }
            live_ = true;
            if (unseekable) {
                // A FIFO without a writer: the next one is waited for.
                WaitFor(-1, stop, pollMs);
                continue;
            }
            // Everything written so far was read: see whether the log is still the same.
            struct stat named {};
            if (::stat(path_.c_str(), &named) != 0) {
                if (!gone) {
                    gone = true;
                    say(path_ + ": the capture log is gone; waiting for it to come back");
                }
            } else if (gone || named.st_ino != opened.st_ino || named.st_dev != opened.st_dev) {
                say(path_ +
                    (gone ? ": the capture log is back" : ": the capture log was replaced") +
                    "; reading it from its start");
                readAgain = true;
                reopen = true;
                return 0;
            } else if (rewritten()) {
                return 0;
            }
            waitForChange();
        }
    };

    ReadOptions readOptions;
    readOptions.progress = [&](std::uint64_t, std::uint64_t) {
        if (options.afterRead) {
            options.afterRead();
        }
    };
    std::uint64_t bytes = 0;
    std::uint64_t lineFeeds = 0;
    for (;;) {
        readAgain = false;
        reopen = false;
        const CaptureLogReader::StreamResult streamed =
            reader_.Stream(source, handler, readOptions, 0);
        bytes += streamed.bytes;
        lineFeeds += streamed.lineFeeds;
        if (options.afterRead) {
            options.afterRead();
        }
        if (streamed.readError) {
            out.error = path_ + ": read error: " + ErrorText(readErrno);
            break;
        }
        if (!readAgain) {
            out.ok = true;
            break;
        }
        if (!reopen) {
            continue;
        }
        // The path names another file now; it may go again before it can be opened.
        std::string error;
        int next = OpenLog(path_, error);
        while (next < 0 && !stopRequested()) {
            waitForChange();
            next = OpenLog(path_, error);
        }
        if (next < 0) {
            out.ok = true;
            break;
        }
        log.Reset(next);
        fd = next;
        ::fstat(fd, &opened);
        unseekable = !S_ISREG(opened.st_mode);
        offset = 0;
        kept.clear();
        gone = false;
    }
    out.bytes = bytes;
    out.lastLine = bytes == 0 ? -1 : static_cast<std::int64_t>(lineFeeds);
    out.debugText = CaptureLogReader::DebugText(bytes, lineFeeds);
    return out;
}

std::string ArrivalLine(Clock::time_point when) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch());
    std::time_t seconds = static_cast<std::time_t>(ms.count() / 1000);
    std::int64_t millis = ms.count() % 1000;
    if (millis < 0) {
        millis += 1000;
        --seconds;
    }
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d arrival",
                  utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min,
                  utc.tm_sec, static_cast<int>(millis));
    return text;
}

void ArrivalStampHandler::OnFrame(const FrameContext& context) {
    if (!follower_.Live() || context.RxTimeSinceFrame) {
        next_.OnFrame(context);
        return;
    }
    line_ = ArrivalLine(follower_.Arrival());
    const FrameContext stamped{context.FrameBuffer, context.PduLength, line_, context.Complete,
                               true};
    next_.OnFrame(stamped);
}

}  // namespace orvanta
