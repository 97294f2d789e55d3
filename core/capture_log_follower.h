// Follows one capture log while the receiving chain writes it: the reader gets the bytes as
// they are appended, a line going through the line tests once its line feed has come. Between
// appends the follower sleeps on the system's change notification (inotify), with a slow poll
// as fallback. A log that is truncated or replaced (rotation) is read again from its start, the
// reader's state carrying on as it does from file to file; a log that disappears is waited for.
// Standard input ("-") is read until its end.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/capture_log_reader.h"

namespace orvanta {

// Ends a follow from any thread or from a signal handler.
class FollowStop {
  public:
    FollowStop();
    ~FollowStop();
    FollowStop(const FollowStop&) = delete;
    FollowStop& operator=(const FollowStop&) = delete;

    // Async-signal-safe.
    void Request() noexcept;
    bool Requested() const noexcept { return requested_.load(std::memory_order_acquire); }
    // Readable once a stop was requested (an eventfd), for poll().
    int Descriptor() const noexcept { return fd_; }

  private:
    std::atomic<bool> requested_{false};
    int fd_ = -1;
};

struct FollowOptions {
    // Called after the whole lines of every piece of bytes that arrived went through the reader
    // (and once more when the follow ends): the moment to pass on what was decoded.
    std::function<void()> afterRead;
    // Messages about the log: truncated, replaced, gone, back.
    std::function<void(const std::string&)> message;
    const FollowStop* stop = nullptr;
    // The fallback poll while no change is notified.
    std::chrono::milliseconds pollInterval{1000};
};

class CaptureLogFollower {
  public:
    CaptureLogFollower(CaptureLogReader& reader, std::string path)
        : reader_(reader), path_(std::move(path)) {}

    // Reads the log as it stands, then follows it until a stop is requested, or to its end for
    // standard input. Everything that was read has gone through the reader when this returns;
    // the result is ok unless the log could not be opened or read.
    ReadResult Run(FrameHandler& handler, const FollowOptions& options);

    // Whether the bytes going through the reader now arrived while the log was followed: they
    // lie past the log's size when the follow began, or came after the follow had read all
    // there was (a new log after rotation, standard input that had to be waited for).
    bool Live() const { return live_; }
    // When the bytes going through the reader now were read.
    std::chrono::system_clock::time_point Arrival() const { return arrival_; }

  private:
    CaptureLogReader& reader_;
    std::string path_;
    bool live_ = false;
    std::chrono::system_clock::time_point arrival_{};
};

// Gives a frame whose block brought no timestamp line of its own, and that arrived while the
// log was followed, the receive line "YYYY-MM-DD HH:MM:SS.mmm arrival" (UTC) of the moment its
// closing line was read; every frame then goes on to `next`.
class ArrivalStampHandler final : public FrameHandler {
  public:
    ArrivalStampHandler(const CaptureLogFollower& follower, FrameHandler& next)
        : follower_(follower), next_(next) {}
    void OnFrame(const FrameContext& context) override;

  private:
    const CaptureLogFollower& follower_;
    FrameHandler& next_;
    std::string line_;
};

// "YYYY-MM-DD HH:MM:SS.mmm arrival" of a moment, in UTC.
std::string ArrivalLine(std::chrono::system_clock::time_point when);

}  // namespace orvanta
