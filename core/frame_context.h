// A frame as a source hands it on: its bytes, its announced length, its receive time and where
// it comes from. Every source (a capture log, the station archive, ...) fills one of these per
// frame and passes it to a FrameHandler; the profile decodes it and the outputs that want the
// whole frame (the archive, sharing) are told of it through a DecodedFrameSink.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/byte_codecs.h"
#include "core/receive_time.h"

namespace orvanta {

// Where a frame was received.
enum class FrameOrigin : std::uint8_t {
    ThisStation,     // this station's receiving chain (a capture log)
    StationArchive,  // read back from the station archive
    OtherStation,    // another station (a shared database, a network service)
};

// Appends each byte 0 .. length-1 (at most 513) as two hex digits and a blank.
void AppendFrameHexText(std::string& out, const FrameBytes& buffer, std::int32_t length);

struct FrameContext {
    const FrameBytes& FrameBuffer;
    std::int16_t PduLength;
    // The receive line as the source gave it (a capture log's timestamp line, a trailing CR
    // included), or empty when the frame has none.
    std::string_view RxTimeLine;
    // False when some byte 0 .. PduLength-1 was not written by a dump line since the
    // previous frame (it holds a byte of an earlier frame).
    bool Complete = true;
    // False when the frame's block brought no timestamp line of its own (RxTimeLine is then
    // an earlier frame's, or empty).
    bool RxTimeSinceFrame = true;
    // The receive time as a value, for a source that has it as one (the station archive). A
    // capture log leaves it unset: its time is read from the line when asked (ReceiveTimeOf),
    // so the reader does no more work per frame than it needs.
    std::optional<ReceiveTime> RxTime = std::nullopt;
    FrameOrigin Origin = FrameOrigin::ThisStation;
    // The station that received the frame, when its source names one (another station's
    // frames from a shared database); empty when unknown.
    std::string_view station = {};

    std::string FrameHexText() const;
    void AppendFrameHexText(std::string& out) const;
};

// The frame's receive time: the value the source gave, else the time its line starts with.
std::optional<ReceiveTime> ReceiveTimeOf(const FrameContext& context);

// The receive line of a frame: the line the source gave, or for a frame with a time but no
// line, the line "YYYY-MM-DD HH:MM:SS.mmm" made from the time (ReceiveTimeLine), written into
// `room`. What keeps or shows the line (records, the archive's identity of a frame) reads it
// here, so a frame reads the same whether its source gave the line or only the time.
std::string_view RxLineOf(const FrameContext& context, std::string& room);

class FrameHandler {
  public:
    virtual ~FrameHandler() = default;
    virtual void OnFrame(const FrameContext& context) = 0;
};

}  // namespace orvanta
