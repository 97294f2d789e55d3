// One frame per line of text: "HEX", or a receive time, one separator ("|", "," or a tab) and
// "HEX". The time is "YYYY-MM-DD HH:MM:SS[.fraction]" or "YYYY-MM-DDTHH:MM:SS[.fraction][Z]",
// always UTC; blanks may stand between the hex bytes. Blank lines and lines starting with "#"
// hold no frame; a CR before the line feed is no part of the line.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/byte_codecs.h"
#include "core/frame_context.h"
#include "core/receive_time.h"
#include "core/text_lines.h"

namespace orvanta {

// What a line held: Frame, a frame with or without a time; Nothing, a blank line or a comment;
// Bad, neither (a bad time, a character that is no hex digit, an odd digit count); TooLong, a
// frame longer than the frame buffer.
using HexLineKind = TextLineKind;

struct HexLine {
    HexLineKind kind = HexLineKind::Nothing;
    std::optional<ReceiveTime> time;
    std::size_t length = 0;  // the frame's bytes, written to the buffer given
};

// Reads one line (without its line feed) into `buffer`.
HexLine ParseHexLine(std::string_view line, FrameBytes& buffer);

// Whether a line has the shape of a frame line, whatever the count of its digits.
bool HexLineShaped(std::string_view line);

// The frame line of `size` bytes: "YYYY-MM-DD HH:MM:SS.mmm|01 20 F4 ..." or, without a
// time, the hex alone.
std::string HexLineText(const std::optional<ReceiveTime>& time, const std::uint8_t* data,
                        std::size_t size);

}  // namespace orvanta
