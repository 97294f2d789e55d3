/*
 * Turns the text of --since and --until into nanoseconds since 1970 UTC, or none. The fixed-width
 * date comes first and is checked by a round trip through the day count. An optional time part
 * follows it, opened by a space or, in ISO form, by 'T' with a closing 'Z'. It adds hours,
 * minutes, optional seconds and up to nine fraction digits.
 */
#include "apps/common/archive_time.h"

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/receive_time.h"

namespace orvanta {

namespace {

// `count` decimal digits at `at`, or none.
std::optional<int> Digits(std::string_view text, std::size_t at, std::size_t count) {
    // This also refuses a start past the end, so a position inside a range Digits has accepted can
    // be indexed by the caller.
    if (at + count > text.size()) {
        return std::nullopt;
    }
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

}  // namespace

std::optional<std::int64_t> ParseArchiveTime(std::string_view text) {
    const auto year = Digits(text, 0, 4);
    const auto month = Digits(text, 5, 2);
    const auto day = Digits(text, 8, 2);
    // The day is read before text[4] and text[7] are indexed, and || stops at the first failure,
    // so those indexes are reached only when the text holds at least ten characters.
    if (!year || !month || !day || text[4] != '-' || text[7] != '-' || *month < 1 || *month > 12 ||
        *day < 1 || *year < 1678 || *year > 2261) {
        return std::nullopt;  // nanoseconds since 1970 in 64 bits reach from 1677 to 2262
    }
    const std::int64_t days =
        DaysFromCivil(*year, static_cast<unsigned>(*month), static_cast<unsigned>(*day));
    // A day the month lacks comes back as another month or day, which is how the day gets its
    // upper bound.
    const CivilDate check = CivilFromDays(days);
    if (check.month != *month || check.day != *day) {
        return std::nullopt;  // 31 April, 29 February of a common year
    }
    std::int64_t seconds = days * 86400;
    std::int64_t nanoseconds = 0;
    std::string_view rest = text.substr(10);
    if (!rest.empty()) {
        const bool iso = rest.front() == 'T';
        if (!iso && rest.front() != ' ') {
            return std::nullopt;
        }
        if (iso) {
            if (rest.back() != 'Z') {
                return std::nullopt;  // ISO 8601 times are taken in UTC only
            }
            rest.remove_suffix(1);
        }
        // Positions count from the space or 'T' at index 0 of rest; once any 'Z' is dropped,
        // "HH:MM" is the shortest time accepted.
        const auto hour = Digits(rest, 1, 2);
        const auto minute = Digits(rest, 4, 2);
        if (!hour || !minute || rest.size() < 6 || rest[3] != ':' || *hour > 23 || *minute > 59) {
            return std::nullopt;
        }
        seconds += *hour * 3600 + *minute * 60;
        rest.remove_prefix(6);
        if (!rest.empty()) {
            const auto second = Digits(rest, 1, 2);
            if (rest[0] != ':' || !second || *second > 59) {
                return std::nullopt;
            }
            seconds += *second;
            rest.remove_prefix(3);
            if (!rest.empty()) {
                // The sizes 2 and 10 count the dot, so one to nine fraction digits are taken.
                if (rest[0] != '.' || rest.size() < 2 || rest.size() > 10) {
                    return std::nullopt;
                }
                // The first fraction digit counts tenths of a second: ".25" gives 2 × 100,000,000
                // + 5 × 10,000,000 = 250,000,000 ns.
                std::int64_t scale = 100'000'000;
                for (const char c : rest.substr(1)) {
                    if (c < '0' || c > '9') {
                        return std::nullopt;
                    }
                    nanoseconds += (c - '0') * scale;
                    scale /= 10;
                }
            }
        }
    }
    return seconds * 1'000'000'000 + nanoseconds;
}

}  // namespace orvanta
