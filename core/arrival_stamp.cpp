/*
 * Stamps each frame that arrives while the file is followed live with its arrival time, truncated
 * to whole milliseconds, and passes every frame on to the next handler.
 */
#include "core/arrival_stamp.h"

#include <cstdint>

#include "core/receive_time.h"

namespace orvanta {

std::string ArrivalLine(std::chrono::system_clock::time_point when) {
    const std::int64_t ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
    return ReceiveTimeLine(ReceiveTimeAt(ms * 1'000'000, 3)) + " arrival";
}

void ArrivalStampHandler::OnFrame(const FrameContext& context) {
    // A frame that already carries its own receive line, or that arrives outside live following,
    // goes on unchanged.
    if (!follower_.Live() || context.RxTimeSinceFrame) {
        next_.OnFrame(context);
        return;
    }
    line_ = ArrivalLine(follower_.Arrival());
    FrameContext stamped = context;
    stamped.RxTimeLine = line_;
    stamped.RxTimeSinceFrame = true;
    next_.OnFrame(stamped);
}

}  // namespace orvanta
