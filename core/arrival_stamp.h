// The arrival stamp of a followed file's frames (--stamp-arrival, the window's follow).
#pragma once

#include <chrono>
#include <string>

#include "core/frame_context.h"
#include "core/frame_source.h"

namespace orvanta {

// Gives a frame whose block brought no timestamp line of its own, and that arrived while the
// file was followed, the receive line "YYYY-MM-DD HH:MM:SS.mmm arrival" (UTC) of the moment its
// closing line was read; every frame then goes on to `next`.
class ArrivalStampHandler final : public FrameHandler {
  public:
    ArrivalStampHandler(const FrameFollower& follower, FrameHandler& next)
        : follower_(follower), next_(next) {}
    void OnFrame(const FrameContext& context) override;

  private:
    const FrameFollower& follower_;
    FrameHandler& next_;
    std::string line_;
};

// "YYYY-MM-DD HH:MM:SS.mmm arrival" of a moment, in UTC.
std::string ArrivalLine(std::chrono::system_clock::time_point when);

}  // namespace orvanta
