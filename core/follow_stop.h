// Ends a follow (of a capture log, or of any source that can be followed) from any thread or
// from a signal handler.
#pragma once

#include <atomic>

namespace orvanta {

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

}  // namespace orvanta
