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

// Opens a capture log for reading; -1 with `error` naming the path and the reason.
int OpenLog(const std::string& path, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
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
    const auto startSize = static_cast<std::uint64_t>(opened.st_size);
    int fd = input;
    std::uint64_t offset = 0;  // of the next byte in the open log
    bool gone = false;
    bool readAgain = false;  // the log ends here for the reader, and is read again
    bool reopen = false;     // ... as the file now named by the path
    int readErrno = 0;

    const auto waitForChange = [&] {
        if (WaitFor(notify.Get(), stop, pollMs)) {
            Drain(notify.Get());
        }
    };

    const CaptureLogReader::Source source = [&](char* into, std::size_t capacity) -> long {
        for (;;) {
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
                if (errno == EINTR || errno == EAGAIN) {
                    continue;
                }
                readErrno = errno;
                return -1;
            }
            if (got > 0) {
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
            } else {
                struct stat now {};
                if (::fstat(fd, &now) == 0 && static_cast<std::uint64_t>(now.st_size) < offset) {
                    say(path_ + ": the capture log was truncated; reading it again from its start");
                    ::lseek(fd, 0, SEEK_SET);
                    offset = 0;
                    readAgain = true;
                    return 0;
                }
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
        offset = 0;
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
