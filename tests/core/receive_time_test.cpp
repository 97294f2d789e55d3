// The receive-time parser over a table of receive lines, and the ISO 8601 text of a time.
#include "core/receive_time.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orvanta {
namespace {

// The parser checks the calendar: 2000-02-29 is accepted, while 2023-02-29 and 1900-02-29 are
// rejected. It needs two-digit fields and a space before the time. It keeps up to nine fraction
// digits as written and ignores text after the time.
TEST(ReceiveTime, TableOfReceiveLines) {
    struct Case {
        std::string line;
        std::optional<std::string> iso;  // none: no parsable time
        // Rows that cannot be parsed list only two fields, so seconds keeps its default and is
        // never checked.
        std::int64_t seconds = 0;        // since 1970 UTC, checked when parsable
    };
    const std::vector<Case> cases = {
        {"1970-01-01 00:00:00", "1970-01-01T00:00:00Z", 0},
        {"2017-07-27 21:14:48.123 rx\r", "2017-07-27T21:14:48.123Z", 1501190088},
        {"2026-12-13 01:52:47", "2026-12-13T01:52:47Z", 1797126767},
        {"2026-12-13 01:52:47.5", "2026-12-13T01:52:47.5Z", 1797126767},
        {"2026-12-13 01:52:47.000000001 arrival", "2026-12-13T01:52:47.000000001Z", 1797126767},
        {"2026-12-13 01:52:47.123456789\r", "2026-12-13T01:52:47.123456789Z", 1797126767},
        {"2024-02-29 12:00:00", "2024-02-29T12:00:00Z", 1709208000},
        {"2000-02-29 00:00:00", "2000-02-29T00:00:00Z", 951782400},
        {"2099-12-31 23:59:59", "2099-12-31T23:59:59Z", 4102444799},
        {"1969-12-31 23:59:59", "1969-12-31T23:59:59Z", -1},
        {"2026-12-13 01:52:47 anything after", "2026-12-13T01:52:47Z", 1797126767},
        {"2026-12-13 01:52:47.", "2026-12-13T01:52:47Z", 1797126767},
        // Not parsable.
        {"2023-02-29 12:00:00", std::nullopt},
        {"1900-02-29 12:00:00", std::nullopt},
        {"2026-04-31 00:00:00", std::nullopt},
        {"2026-13-01 00:00:00", std::nullopt},
        {"2026-00-10 00:00:00", std::nullopt},
        {"2026-12-00 00:00:00", std::nullopt},
        {"2026-12-13 24:00:00", std::nullopt},
        {"2026-12-13 23:60:00", std::nullopt},
        {"2026-12-13 23:59:60", std::nullopt},
        {"2026-12-13 1:52:47", std::nullopt},
        {"2026-12-13T01:52:47", std::nullopt},
        {"2026/12/13 01:52:47", std::nullopt},
        {"2026-12-13 01:52:4", std::nullopt},
        {"20x6-12-13 01:52:47", std::nullopt},
        {"2026-12-13 01:52:47.1234567890", std::nullopt},
        {"", std::nullopt},
        {"old\r", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::optional<ReceiveTime> time = ParseReceiveTime(c.line);
        // ASSERT ends the test when presence differs, before *c.iso would be read on an empty
        // optional.
        ASSERT_EQ(time.has_value(), c.iso.has_value());
        if (time) {
            EXPECT_EQ(Iso8601(*time), *c.iso);
            EXPECT_EQ(time->seconds, c.seconds);
        }
    }
    // ".25" keeps its two digits. nanoseconds is 250,000,000, and Nanoseconds() adds 1797126767 ×
    // 10^9 to it.
    const ReceiveTime fraction = *ParseReceiveTime("2026-12-13 01:52:47.25");
    EXPECT_EQ(fraction.nanoseconds, 250'000'000U);
    EXPECT_EQ(fraction.fractionDigits, 2);
    EXPECT_EQ(fraction.Nanoseconds(), 1797126767'250'000'000LL);
}

// The line made for a frame whose source gives its time as a value: the time text a capture
// log's line starts with, which reads back as the same time.
TEST(ReceiveTime, LineMadeFromATimeReadsBackAsThatTime) {
    struct Case {
        std::int64_t nanoseconds;
        int digits;
        std::string line;
    };
    const std::vector<Case> cases = {
        {1797126767'123'456'789, 3, "2026-12-13 01:52:47.123"},
        {1797126767'000'000'000, 3, "2026-12-13 01:52:47.000"},
        {1797126767'123'456'789, 0, "2026-12-13 01:52:47"},
        {1797126767'123'456'789, 9, "2026-12-13 01:52:47.123456789"},
        {1501190088'120'000'000, 2, "2017-07-27 21:14:48.12"},
        {-1'000'000, 3, "1969-12-31 23:59:59.999"},
        {0, 3, "1970-01-01 00:00:00.000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The digits decide how much fraction the line shows. With 3, 123456789 ns shows as .123;
        // with 0, no point is printed.
        const ReceiveTime time = ReceiveTimeAt(c.nanoseconds, c.digits);
        EXPECT_EQ(ReceiveTimeLine(time), c.line);
        const std::optional<ReceiveTime> back = ParseReceiveTime(c.line);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(ReceiveTimeLine(*back), c.line);
        // The line drops fraction digits, so only the whole seconds are compared after the round
        // trip. For -1,000,000 ns, the time counts back into 1969 as 23:59:59.999.
        EXPECT_EQ(back->seconds, time.seconds);
    }
    // Without a digit count, the time is shown with three fraction digits.
    EXPECT_EQ(ReceiveTimeAt(1'500'000'000).fractionDigits, 3) << "a source's time shows .mmm";
}

TEST(ReceiveTime, DaysFromCivilAgreesWithCountingDays) {
    // Count the days one by one from 1970 over four centuries and compare.
    std::int64_t days = 0;
    // The Gregorian rule: every fourth year is a leap year, except centuries not divisible by 400.
    const auto leap = [](int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; };
    // Four hundred years cover a whole Gregorian cycle, including leap 2000 and non-leap 2100,
    // 2200 and 2300.
    for (int year = 1970; year < 2370; ++year) {
        for (unsigned month = 1; month <= 12; ++month) {
            static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
            const unsigned length = month == 2 && leap(year) ? 29 : kDays[month - 1];
            // Checks the first day of each month before adding that month's length, so the count
            // starts at 0 for 1970-01-01.
            ASSERT_EQ(DaysFromCivil(year, month, 1), days) << year << "-" << month;
            days += length;
        }
    }
}

}  // namespace
}  // namespace orvanta
