// The receive time of a record, read from its receive line: the one parser that everything
// which places a record in time uses (plots, exports, sharing). Receive times are UTC.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvanta {

struct ReceiveTime {
    std::int64_t seconds = 0;       // since 1970-01-01 00:00:00 UTC (negative before)
    std::uint32_t nanoseconds = 0;  // 0 to 999,999,999
    int fractionDigits = 0;         // digits of the fraction the line gave, 0 to 9

    std::int64_t Nanoseconds() const { return seconds * 1'000'000'000 + nanoseconds; }
    friend bool operator==(const ReceiveTime&, const ReceiveTime&) = default;
};

// A receive line is parsable when its characters 1 to 19 are a valid date and time
// "YYYY-MM-DD HH:MM:SS" (a real calendar date, hours 0-23, minutes and seconds 0-59); a "."
// and 1 to 9 digits directly after them are the fraction of the second. Anything may follow.
// Every other line has no parsable time.
std::optional<ReceiveTime> ParseReceiveTime(std::string_view line);

// A receive line without the line end the log gave it (its CR, and a line feed if any).
inline std::string_view WithoutLineEnd(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
        line.remove_suffix(1);
    }
    return line;
}

// "YYYY-MM-DDTHH:MM:SS" with the fraction's digits as the line gave them, and "Z".
std::string Iso8601(const ReceiveTime& time);

// The receive line made from a time, for a frame whose source gives the time but no line:
// "YYYY-MM-DD HH:MM:SS" and, with fraction digits, "." and that many of them. A time made by
// ReceiveTimeAt has three: "YYYY-MM-DD HH:MM:SS.mmm", the line a capture log gives.
std::string ReceiveTimeLine(const ReceiveTime& time);

// The time `nanoseconds` after 1970-01-01 00:00:00 UTC, its line showing `fractionDigits`
// digits of the second.
ReceiveTime ReceiveTimeAt(std::int64_t nanoseconds, int fractionDigits = 3);

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(int year, unsigned month, unsigned day);

struct CivilDate {
    std::int64_t year = 1970;
    int month = 1;
    int day = 1;
};
// The date `days` after 1970-01-01 (the inverse of DaysFromCivil).
CivilDate CivilFromDays(std::int64_t days);

}  // namespace orvanta
