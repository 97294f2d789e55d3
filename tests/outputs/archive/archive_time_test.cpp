// The times --since and --until take.
#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "apps/common/archive_time.h"

namespace orvanta {
namespace {

// Nanoseconds per second; every expected value below is a count of nanoseconds since 1970-01-01
// 00:00:00 UTC.
constexpr std::int64_t kSecond = 1'000'000'000;
// 2026-12-13 00:00:00 UTC
constexpr std::int64_t kDay = 1'797'120'000LL * kSecond;

// Each row pairs an input with the nanosecond count it must give, or with nullopt where it must be
// refused. Accepted forms are a bare date, a date with a blank and then hh:mm, hh:mm:ss or
// hh:mm:ss with one to nine fraction digits, and the T…Z form. For example, 07:05:09.25 adds 25509
// s and 250000000 ns to the day. Times before 1970 come out negative.
TEST(ArchiveTimeTest, ReadsTheThreeFormsInUtcAndRefusesTheRest) {
    const struct {
        std::string_view text;
        std::optional<std::int64_t> expected;
    } cases[] = {
        {"2026-12-13", kDay},
        {"2026-12-13 07:05", kDay + (7 * 3600 + 5 * 60) * kSecond},
        {"2026-12-13 07:05:09", kDay + (7 * 3600 + 5 * 60 + 9) * kSecond},
        {"2026-12-13 07:05:09.25", kDay + (7 * 3600 + 5 * 60 + 9) * kSecond + 250'000'000},
        {"2026-12-13T07:05Z", kDay + (7 * 3600 + 5 * 60) * kSecond},
        {"2026-12-13T07:05:09Z", kDay + (7 * 3600 + 5 * 60 + 9) * kSecond},
        {"2026-12-13T23:59:59.123456789Z", kDay + 86399 * kSecond + 123'456'789},
        {"1970-01-01", 0},
        {"2024-02-29", 1'709'164'800LL * kSecond},  // a leap day
        {"1969-12-31 23:59:59", -kSecond},
        // ISO 8601 without Z, or with an offset: only UTC is taken.
        {"2026-12-13T07:05:09", std::nullopt},
        {"2026-12-13T07:05:09+01:00", std::nullopt},
        {"2025-02-29", std::nullopt},  // not a leap year
        {"2026-04-31", std::nullopt},
        {"2026-13-01", std::nullopt},
        {"2026-12-13 24:00", std::nullopt},
        {"2026-12-13 07:60", std::nullopt},
        {"2026-12-13 07:05:60", std::nullopt},  // no leap seconds
        {"2026-12-13 7:05", std::nullopt},
        {"2026-12-13 07", std::nullopt},
        {"2026-12-13 07:05:09.", std::nullopt},
        {"2026-12-13 07:05:09.1234567890", std::nullopt},
        {"2026-12-13 ", std::nullopt},
        {"26-12-13", std::nullopt},
        {"2026/12/13", std::nullopt},
        {"9999-01-01", std::nullopt},  // beyond 64-bit nanoseconds
        {"", std::nullopt},
        {"yesterday", std::nullopt},
    };
    // Streaming the input into the failure message names the row that failed, since all rows share
    // one assertion.
    for (const auto& c : cases) {
        EXPECT_EQ(ParseArchiveTime(c.text), c.expected) << c.text;
    }
}

}  // namespace
}  // namespace orvanta
