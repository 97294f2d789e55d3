// One line of a telemetry export of the SatNOGS DB: the time the frame was received (UTC), "|"
// and the frame in hex, "2024-05-01 12:00:07|8682A6...". The DB writes no header and no
// observer; a third field after another "|", when a line has one, is read as the observer
// (the station that received the frame). The time may also be ISO 8601 as the DB's API gives
// it ("2024-05-01T12:00:07.123Z", "+00:00" for "Z"). A CR before the line feed is no part of
// the line; blank lines hold no frame.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "core/byte_codecs.h"
#include "core/receive_time.h"
#include "core/text_lines.h"

namespace orvanta {

// What a line held: Frame, a frame with its time; Nothing, a blank line; Bad, a bad time, a
// character that is no hex digit, an odd digit count or no "|"; TooLong, a frame longer than
// the frame buffer.
using SatnogsLineKind = TextLineKind;

struct SatnogsLine {
    SatnogsLineKind kind = SatnogsLineKind::Nothing;
    ReceiveTime time;
    std::size_t length = 0;     // the frame's bytes, written to the buffer given
    std::string_view observer;  // within the line; empty when it names none
};

// Reads one line (without its line feed) into `buffer`.
SatnogsLine ParseSatnogsLine(std::string_view line, FrameBytes& buffer);

// Whether a line has the very form the DB's export writes: "YYYY-MM-DD HH:MM:SS|" and hex
// digits alone, an even count of them (an observer may follow). How exports are told apart
// from other files of hex frames.
bool SatnogsExportShaped(std::string_view line);

// A time as the DB gives it: "YYYY-MM-DD HH:MM:SS" or "YYYY-MM-DDTHH:MM:SS", then optionally
// "." and 1 to 9 digits, then optionally "Z" or "+00:00"; UTC.
std::optional<ReceiveTime> ParseSatnogsTime(std::string_view text);

}  // namespace orvanta
