/*
 * Renders frame bytes as spaced hex text, and gives a frame's receive time and line in whichever
 * form its source supplied.
 */
#include "core/frame_context.h"

#include <algorithm>

namespace orvanta {

void AppendFrameHexText(std::string& out, const FrameBytes& buffer, std::int32_t length) {
    // Clamping to the buffer size keeps a longer announced length inside the buffer; a zero or
    // negative length appends nothing.
    const std::int32_t n = std::min<std::int32_t>(length, kFrameBufferSize);
    if (n <= 0) {
        return;
    }
    const std::size_t start = out.size();
    // Grows the string once by three characters a byte, so a length of 4 adds 12, and then writes
    // in place.
    out.resize(start + static_cast<std::size_t>(n) * 3);
    char* p = out.data() + start;
    for (std::int32_t j = 0; j < n; ++j) {
        const std::uint8_t b = buffer[static_cast<std::size_t>(j)];
        *p++ = kHexDigits[b >> 4];
        *p++ = kHexDigits[b & 15];
        *p++ = ' ';
    }
}

std::string FrameContext::FrameHexText() const {
    std::string out;
    AppendFrameHexText(out);
    return out;
}

void FrameContext::AppendFrameHexText(std::string& out) const {
    orvanta::AppendFrameHexText(out, FrameBuffer, PduLength);
}

std::optional<ReceiveTime> ReceiveTimeOf(const FrameContext& context) {
    if (context.RxTime) {
        return context.RxTime;
    }
    return ParseReceiveTime(context.RxTimeLine);
}

std::string_view RxLineOf(const FrameContext& context, std::string& room) {
    // Only a time without a line is formatted, into room, which must outlive the returned view.
    if (!context.RxTimeLine.empty() || !context.RxTime) {
        return context.RxTimeLine;
    }
    room = ReceiveTimeLine(*context.RxTime);
    return room;
}

}  // namespace orvanta
