#include "sources/capture_log/capture_log_follower.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

class CaptureLogFollower::Session {
  public:
    Session(CaptureLogFollower& follower, const FollowOptions& options)
        : follower_(follower),
          path_(follower.path_),
          options_(options),
          standardInput_(path_ == kStandardInputName),
          pollMs_(static_cast<int>(std::max<std::int64_t>(1, options.pollInterval.count()))) {}

    // Opens the log and watches its folder; false with `error` when it cannot be opened.
    bool Open(std::string& error);
    // The reader's source: the next bytes of the log, 0 where the reader is to stop (a stop, the
    // end of standard input, a log to read again), -1 on a read error.
    long Next(char* into, std::size_t capacity);
    // Opens the file the path names now, waiting while there is none. False when a stop came
    // first.
    bool Reopen();

    // Whether the last 0 of Next means that the log is to be read again from its start, and
    // whether from the file the path names now (Reopen).
    bool readAgain = false;
    bool reopen = false;
    int readErrno = 0;

  private:
    void Say(const std::string& text) const {
        if (options_.message) {
            options_.message(text);
        }
    }
    bool StopRequested() const { return options_.stop != nullptr && options_.stop->Requested(); }
    void Adopt(int fd);
    void Watch();
    void WaitForChange() {
        if (WaitFor(notify_.Get(), options_.stop, pollMs_)) {
            Drain(notify_.Get());
        }
    }
    // Whether the reader is to stop before anything is read: a stop ends a stream at once, and
    // a log that no longer holds what was read is read again.
    bool Interrupted();
    // Waits for standard input to have bytes; false when it ended or a stop came first.
    bool WaitForStandardInput();
    // How many bytes a read may take: what stood in the log at the start is read apart from
    // what was appended since, so that no piece of bytes is both.
    std::size_t Room(std::size_t capacity) const;
    // The bytes a read took.
    long Took(const char* bytes, std::size_t size);
    // After a read that failed: true to read again, false to give the error.
    bool RetryAfter(int error);
    // After a read that found nothing: true to end the reader's stream (the log ends, or is to
    // be read again), false to wait for more and read again.
    bool AtEnd();
    // A log truncated, or truncated and written again past where it was read, no longer holds
    // the bytes last read: it is read again from its start.
    bool Rewritten();
    void Keep(const char* bytes, std::size_t size);

    CaptureLogFollower& follower_;
    const std::string& path_;
    const FollowOptions& options_;
    const bool standardInput_;
    const int pollMs_;
    Descriptor log_;
    // One watch on the log's directory reports writes to the log as well as its replacement.
    Descriptor notify_;
    int fd_ = -1;
    struct stat opened_ {};
    // A FIFO or a device has no size and cannot be read again: it is read as it comes, and a
    // stop ends it at once.
    bool unseekable_ = false;
    std::uint64_t startSize_ = 0;
    std::uint64_t offset_ = 0;  // of the next byte in the open log
    bool gone_ = false;
    std::string kept_;  // the last bytes read, up to kKeptBytes, ending at offset_
};

bool CaptureLogFollower::Session::Open(std::string& error) {
    if (standardInput_) {
        fd_ = STDIN_FILENO;
        return true;
    }
    const int fd = OpenLog(path_, error);
    if (fd < 0) {
        return false;
    }
    Watch();
    Adopt(fd);
    startSize_ = unseekable_ ? 0 : static_cast<std::uint64_t>(opened_.st_size);
    return true;
}

void CaptureLogFollower::Session::Watch() {
    notify_.Reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    std::filesystem::path directory = std::filesystem::path(path_).parent_path();
    if (directory.empty()) {
        directory = ".";
    }
    if (notify_.Get() >= 0 &&
        ::inotify_add_watch(notify_.Get(), directory.c_str(),
                            IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_CREATE | IN_DELETE |
                                IN_MOVED_FROM | IN_MOVED_TO) < 0) {
        notify_.Reset();
    }
}

void CaptureLogFollower::Session::Adopt(int fd) {
    log_.Reset(fd);
    fd_ = fd;
    ::fstat(fd_, &opened_);
    unseekable_ = !S_ISREG(opened_.st_mode);
    offset_ = 0;
    kept_.clear();
    gone_ = false;
}

bool CaptureLogFollower::Session::Reopen() {
    // The path names another file now; it may go again before it can be opened.
    std::string error;
    int next = OpenLog(path_, error);
    while (next < 0 && !StopRequested()) {
        WaitForChange();
        next = OpenLog(path_, error);
    }
    if (next < 0) {
        return false;
    }
    Adopt(next);
    return true;
}

long CaptureLogFollower::Session::Next(char* into, std::size_t capacity) {
    for (;;) {
        if (Interrupted() || (standardInput_ && !WaitForStandardInput())) {
            return 0;
        }
        const ssize_t got = ::read(fd_, into, Room(capacity));
        if (got > 0) {
            return Took(into, static_cast<std::size_t>(got));
        }
        if (got < 0) {
            if (RetryAfter(errno)) {
                continue;
            }
            return -1;
        }
        if (AtEnd()) {
            return 0;
        }
    }
}

bool CaptureLogFollower::Session::Interrupted() {
    if (standardInput_ || unseekable_) {
        return StopRequested();
    }
    return offset_ > 0 && Rewritten();
}

bool CaptureLogFollower::Session::WaitForStandardInput() {
    if (WaitFor(fd_, nullptr, 0)) {
        return true;
    }
    follower_.live_ = true;
    return !StopRequested() && WaitFor(fd_, options_.stop, -1);
}

std::size_t CaptureLogFollower::Session::Room(std::size_t capacity) const {
    if (follower_.live_ || offset_ >= startSize_) {
        return capacity;
    }
    return static_cast<std::size_t>(std::min<std::uint64_t>(capacity, startSize_ - offset_));
}

long CaptureLogFollower::Session::Took(const char* bytes, std::size_t size) {
    if (!unseekable_) {
        Keep(bytes, size);
    }
    offset_ += size;
    // Bytes past the log's size at the start were appended while it was followed.
    follower_.live_ = follower_.live_ || (!standardInput_ && offset_ > startSize_);
    follower_.arrival_ = Clock::now();
    return static_cast<long>(size);
}

bool CaptureLogFollower::Session::RetryAfter(int error) {
    if (error == EAGAIN && unseekable_) {
        // A writer is there, with nothing written yet.
        follower_.live_ = true;
        WaitFor(fd_, options_.stop, pollMs_);
        return true;
    }
    if (error == EINTR || error == EAGAIN) {
        return true;
    }
    readErrno = error;
    return false;
}

bool CaptureLogFollower::Session::AtEnd() {
    if (standardInput_ || StopRequested()) {
        return true;
    }
    follower_.live_ = true;
    if (unseekable_) {
        // A FIFO without a writer: the next one is waited for.
        WaitFor(-1, options_.stop, pollMs_);
        return false;
    }
    // Everything written so far was read: see whether the log is still the same.
    struct stat named {};
    if (::stat(path_.c_str(), &named) != 0) {
        if (!gone_) {
            gone_ = true;
            Say(path_ + ": the capture log is gone; waiting for it to come back");
        }
    } else if (gone_ || named.st_ino != opened_.st_ino || named.st_dev != opened_.st_dev) {
        Say(path_ + (gone_ ? ": the capture log is back" : ": the capture log was replaced") +
            "; reading it from its start");
        readAgain = true;
        reopen = true;
        return true;
    } else if (Rewritten()) {
        return true;
    }
    WaitForChange();
    return false;
}

bool CaptureLogFollower::Session::Rewritten() {
    struct stat now {};
    if (::fstat(fd_, &now) == 0 && static_cast<std::uint64_t>(now.st_size) < offset_) {
        Say(path_ + ": the capture log was truncated; reading it again from its start");
    } else {
        std::string there(kept_.size(), '\0');
        const ssize_t got =
            ::pread(fd_, there.data(), there.size(), static_cast<off_t>(offset_ - kept_.size()));
        if (got == static_cast<ssize_t>(kept_.size()) && there == kept_) {
            return false;
        }
        Say(path_ + ": the capture log was rewritten; reading it again from its start");
    }
    ::lseek(fd_, 0, SEEK_SET);
    offset_ = 0;
    kept_.clear();
    readAgain = true;
    return true;
}

void CaptureLogFollower::Session::Keep(const char* bytes, std::size_t size) {
    if (size >= kKeptBytes) {
        kept_.assign(bytes + size - kKeptBytes, kKeptBytes);
        return;
    }
    kept_.append(bytes, size);
    if (kept_.size() > kKeptBytes) {
        kept_.erase(0, kept_.size() - kKeptBytes);
    }
}

ReadResult CaptureLogFollower::Run(FrameHandler& handler, const FollowOptions& options) {
    ReadResult out;
    Session session(*this, options);
    if (!session.Open(out.error)) {
        return out;
    }
    const CaptureLogReader::Source source = [&session](char* into, std::size_t capacity) {
        return session.Next(into, capacity);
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
        session.readAgain = false;
        session.reopen = false;
        const CaptureLogReader::StreamResult streamed =
            reader_.Stream(source, handler, readOptions, 0);
        bytes += streamed.bytes;
        lineFeeds += streamed.lineFeeds;
        if (options.afterRead) {
            options.afterRead();
        }
        if (streamed.readError) {
            out.error = path_ + ": read error: " + ErrorText(session.readErrno);
            break;
        }
        if (!session.readAgain || (session.reopen && !session.Reopen())) {
            out.ok = true;
            break;
        }
    }
    out.bytes = bytes;
    out.lastLine = bytes == 0 ? -1 : static_cast<std::int64_t>(lineFeeds);
    out.debugText = CaptureLogReader::DebugText(bytes, lineFeeds);
    return out;
}

}  // namespace orvanta
