// The length line of a capture log ("pdu_length = 80" or "pdu length = 80"): the frame length
// the receiving chain announces before a frame's dump lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace orvanta {

// The length a length line announces. The number starts at character 14: blanks, a sign,
// digits and a fraction, rounded half to even; a line too short to hold it announces 0.
// Nothing when the number lies outside 16 bits: the length announced before stays.
std::optional<std::int16_t> ParseLengthLine(std::string_view line);

}  // namespace orvanta
