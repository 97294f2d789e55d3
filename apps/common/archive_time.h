// The times --since and --until take, always UTC.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace orvanta {

// Reads "YYYY-MM-DD", "YYYY-MM-DD HH:MM", "YYYY-MM-DD HH:MM:SS[.fff]" or ISO 8601
// "YYYY-MM-DDTHH:MM[:SS[.fff]]Z" into nanoseconds since 1970-01-01 00:00:00 UTC; none when
// the text is none of these or not a real date and time.
std::optional<std::int64_t> ParseArchiveTime(std::string_view text);

}  // namespace orvanta
