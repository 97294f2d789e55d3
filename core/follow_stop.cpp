/*
 * Pairs an atomic flag with an eventfd that poll() sees as readable once a stop is requested.
 */
#include "core/follow_stop.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace orvanta {

FollowStop::FollowStop() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

FollowStop::~FollowStop() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void FollowStop::Request() noexcept {
    requested_.store(true, std::memory_order_release);
    const std::uint64_t one = 1;
    // A failed write is ignored; the flag still records the request.
    [[maybe_unused]] const ssize_t written = ::write(fd_, &one, sizeof one);
}

}  // namespace orvanta
