/*
 * Decodes KISS frames from a stream fed in pieces of any size. The partial frame, escape state and
 * pending timestamp are kept across calls. Feed copies runs of plain bytes in bulk, handles FEND
 * and FESC one byte at a time, and calls CloseFrame at each FEND ending a non-empty frame.
 * CloseFrame sorts the frame into a timestamp, a data frame for the handler, or a skip count.
 * Finish follows the last piece to count an unclosed frame. KissFrame and KissTimedFrame build the
 * encoding in reverse.
 */
#include "sources/kiss/kiss_decoder.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "core/arrival_stamp.h"
#include "core/receive_time.h"

namespace orvanta {

namespace {

// The frame buffer's bytes and the command byte: a longer frame is counted, not kept.
constexpr std::size_t kKeptBytes = static_cast<std::size_t>(kFrameBufferSize) + 1;
// The last time a frame's receive time can hold: its nanoseconds since 1970 fit 64 bits
// (2262-04-11 UTC). A later timestamp is a bad one.
constexpr std::int64_t kLastMilliseconds = std::numeric_limits<std::int64_t>::max() / 1'000'000;

// Zero appends nothing, so SkippedText lists only what occurred: n = 2 appends "2 frames cut
// short" after a ", " if text is non-empty.
void Count(std::string& text, std::int64_t n, const char* one, const char* many) {
    if (n == 0) {
        return;
    }
    if (!text.empty()) {
        text.append(", ");
    }
    text.append(std::to_string(n)).append(" ").append(n == 1 ? one : many);
}

}  // namespace

std::string KissCounts::SkippedText() const {
    std::string text;
    Count(text, truncated, "frame cut short", "frames cut short");
    Count(text, badEscapes, "frame with a bad escape", "frames with bad escapes");
    Count(text, unknown, "frame of an unknown command", "frames of unknown commands");
    Count(text, tooLong, "frame longer than 513 bytes", "frames longer than 513 bytes");
    Count(text, empty, "empty data frame", "empty data frames");
    Count(text, badTimestamps, "bad timestamp frame", "bad timestamp frames");
    if (!text.empty()) {
        text = "skipped " + text;
    }
    return text;
}

void KissDecoder::Feed(const std::uint8_t* data, std::size_t size, FrameHandler& handler) {
    for (std::size_t i = 0; i < size; ++i) {
        if (inFrame_ && !escape_) {
            // The plain bytes of a frame up to its next FEND or FESC are taken in one step.
            std::size_t end = i;
            while (end < size && data[end] != kKissFend && data[end] != kKissFesc) {
                ++end;
            }
            if (end > i) {
                // The min keeps room at zero, not wrapping, once frame_ is full. With kKeptBytes -
                // 6 kept and 20 plain bytes, 6 are copied but length_ grows by 20, so CloseFrame
                // still sees the true length.
                const std::size_t room = kKeptBytes - std::min(frame_.size(), kKeptBytes);
                frame_.insert(frame_.end(), data + i, data + i + std::min(room, end - i));
                length_ += end - i;
                i = end;
                // When i equals size, the piece ended inside the frame; otherwise i now points at
                // the FEND or FESC handled below.
                if (i == size) {
                    return;
                }
            }
        }
        std::uint8_t byte = data[i];
        if (byte == kKissFend) {
            // A pending escape counts as content, so FEND FESC FEND is closed and counted as a bad
            // escape rather than passed over.
            if (inFrame_ && (length_ > 0 || escape_)) {
                CloseFrame(handler);
            }
            // A FEND closes one frame and opens the next; FENDs in a row hold no frame.
            inFrame_ = true;
            opened_ = true;
            escape_ = false;
            badEscape_ = false;
            frame_.clear();
            length_ = 0;
            continue;
        }
        if (!inFrame_) {
            // Bytes before the first FEND: the end of a frame whose start is missing.
            inFrame_ = true;
            opened_ = false;
        }
        if (escape_) {
            escape_ = false;
            if (byte == kKissTfend) {
                byte = kKissFend;
            } else if (byte == kKissTfesc) {
                byte = kKissFesc;
            } else {
                // The byte is still kept and counted so length_ stays right; CloseFrame drops the
                // frame.
                badEscape_ = true;
            }
        } else if (byte == kKissFesc) {
            escape_ = true;
            continue;
        }
        if (frame_.size() < kKeptBytes) {
            frame_.push_back(byte);
        }
        ++length_;
    }
}

void KissDecoder::Finish() {
    // A final FEND leaves length_ zero and escape_ false, so a stream ending in FEND counts
    // nothing here.
    if (inFrame_ && (length_ > 0 || escape_)) {
        ++counts_.truncated;
    }
    inFrame_ = false;
    escape_ = false;
    badEscape_ = false;
    frame_.clear();
    length_ = 0;
}

void KissDecoder::CloseFrame(FrameHandler& handler) {
    // A timestamp stands for the one frame after it, whatever that frame turns out to be.
    const std::optional<std::int64_t> timestamp = std::exchange(timestampMs_, std::nullopt);
    if (!opened_) {
        ++counts_.truncated;
        return;
    }
    if (badEscape_ || escape_) {
        ++counts_.badEscapes;
        return;
    }
    // frame_ is non-empty here: both escape cases returned above, so length_ > 0, and the first
    // byte is always kept. Masking drops the port nibble.
    const std::uint8_t command = frame_[0] & 0x0F;
    const std::size_t bytes = length_ - 1;
    if (command == kKissTimestamp) {
        std::uint64_t ms = 0;
        // Bytes are read big-endian: seven zeros, then 01, then 00 give 256. The byte count is
        // checked after, so a short or long frame is still refused.
        for (std::size_t i = 1; i < frame_.size() && i <= 8; ++i) {
            ms = (ms << 8) | frame_[i];
        }
        if (bytes != 8 || ms > static_cast<std::uint64_t>(kLastMilliseconds)) {
            ++counts_.badTimestamps;
            return;
        }
        timestampMs_ = static_cast<std::int64_t>(ms);
        return;
    }
    if (command != kKissData) {
        ++counts_.unknown;
        return;
    }
    if (bytes == 0) {
        ++counts_.empty;
        return;
    }
    // frame_ holds at most kKeptBytes, so a longer frame is refused by its length_, not by what
    // was kept.
    if (bytes > static_cast<std::size_t>(kFrameBufferSize)) {
        ++counts_.tooLong;
        return;
    }
    // Past the length check, frame_ after its command byte is exactly `bytes` long.
    std::copy(frame_.begin() + 1, frame_.end(), buffer_.begin());
    std::fill(buffer_.begin() + static_cast<std::ptrdiff_t>(bytes), buffer_.end(), 0);
    FrameContext context{buffer_, static_cast<std::int16_t>(bytes), {}};
    context.RxTimeSinceFrame = timestamp.has_value();
    if (timestamp) {
        // Milliseconds times a million gives nanoseconds; the earlier check against
        // kLastMilliseconds keeps this within int64.
        context.RxTime = ReceiveTimeAt(*timestamp * 1'000'000);
    } else {
        ++counts_.untimed;
        if (arrival) {
            line_ = ArrivalLine(*arrival);
            context.RxTimeLine = line_;
        }
    }
    ++counts_.frames;
    handler.OnFrame(context);
}

std::string KissFrame(std::uint8_t command, const std::uint8_t* data, std::size_t size) {
    std::string out;
    // The 8 covers the two FENDs, the command byte and a few escapes; more escapes only grow the
    // string.
    out.reserve(size + 8);
    out.push_back(static_cast<char>(kKissFend));
    out.push_back(static_cast<char>(command));
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == kKissFend) {
            out.push_back(static_cast<char>(kKissFesc));
            out.push_back(static_cast<char>(kKissTfend));
        } else if (data[i] == kKissFesc) {
            out.push_back(static_cast<char>(kKissFesc));
            out.push_back(static_cast<char>(kKissTfesc));
        } else {
            out.push_back(static_cast<char>(data[i]));
        }
    }
    out.push_back(static_cast<char>(kKissFend));
    return out;
}

std::string KissTimedFrame(std::int64_t milliseconds, const std::uint8_t* data, std::size_t size) {
    std::uint8_t time[8];
    for (int i = 0; i < 8; ++i) {
        // Byte i takes bits 56 - 8i, so 256 ms becomes seven zero bytes except 01 then 00, the
        // order CloseFrame reads back.
        time[i] =
            static_cast<std::uint8_t>(static_cast<std::uint64_t>(milliseconds) >> (8 * (7 - i)));
    }
    return KissFrame(kKissTimestamp, time, sizeof time) + KissFrame(kKissData, data, size);
}

}  // namespace orvanta
