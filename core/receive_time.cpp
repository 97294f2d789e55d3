/*
 * Converts between receive-line text and a count of seconds and nanoseconds since 1970-01-01 UTC.
 * ParseReceiveTime checks the 19-character prefix field by field, turns the date into days with
 * DaysFromCivil and adds an optional fraction padded to nanoseconds. Iso8601 goes the other way
 * through CivilFromDays and AppendPadded, and ReceiveTimeLine reshapes its result into the form
 * ParseReceiveTime reads back. fractionDigits travels with the time, so a printed line shows as
 * many fraction digits as its source gave.
 */
#include "core/receive_time.h"

namespace orvanta {

namespace {

bool Digit(char c) {
    return c >= '0' && c <= '9';
}

// The number of the `count` digits at `text`, or -1 when one is not a digit.
int Number(std::string_view text, std::size_t at, std::size_t count) {
    // Callers keep at + count within the text, because ParseReceiveTime reads only inside the 19
    // characters it has checked exist. A sign or a blank gives -1, which every caller treats as
    // invalid.
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (!Digit(text[i])) {
            return -1;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

bool LeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

unsigned DaysInMonth(int year, unsigned month) {
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be 1 to 12 to index kDays, and ParseReceiveTime checks that before calling.
    // Year 0 counts as a leap year, since 0 % 400 == 0.
    return month == 2 && LeapYear(year) ? 29 : kDays[month - 1];
}

void AppendPadded(std::string& out, std::int64_t value, int width) {
    // The digits written backwards into a buffer: no string is made for each number.
    char digits[24];
    char* const end = digits + sizeof digits;
    char* first = end;
    std::uint64_t rest = value < 0 ? 0 - static_cast<std::uint64_t>(value) : value;
    do {
        *--first = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    if (value < 0) {
        *--first = '-';
    }
    const auto length = static_cast<std::size_t>(end - first);
    // Shorter numbers get leading zeros, so 7 at width 2 gives "07". Longer numbers are never cut,
    // so year 12345 prints all five digits.
    if (length < static_cast<std::size_t>(width)) {
        out.append(static_cast<std::size_t>(width) - length, '0');
    }
    out.append(first, length);
}

}  // namespace

std::int64_t DaysFromCivil(int year, unsigned month, unsigned day) {
    // The days-from-civil algorithm: years start in March, so the leap day ends a year.
    const std::int64_t y = static_cast<std::int64_t>(year) - (month <= 2 ? 1 : 0);
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yearOfEra = y - era * 400;
    // This is the day within a March-based year. March gives (153 * 0 + 2) / 5 = 0, April gives
    // (153 + 2) / 5 = 31, and January, at index 10, gives 306.
    const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 146097 is the number of days in 400 years (400 * 365 + 97). For 1970-01-01 the steps give
    // era 4 and dayOfEra 135080, and 4 * 146097 + 135080 = 719468, so that date becomes day 0.
    return era * 146097 + dayOfEra - 719468;
}

CivilDate CivilFromDays(std::int64_t days) {
    const std::int64_t z = days + 719468;
    // This runs DaysFromCivil backwards. Day 0 gives z = 719468, era 4, dayOfYear 306 and mp 10,
    // which maps to January 1 of 1970 once the March-based year is moved back.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t dayOfEra = z - era * 146097;
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t mp = (5 * dayOfYear + 2) / 153;
    CivilDate date;
    date.day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    date.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    date.year = yearOfEra + era * 400 + (date.month <= 2 ? 1 : 0);
    return date;
}

std::optional<ReceiveTime> ParseReceiveTime(std::string_view line) {
    constexpr std::size_t kLength = 19;  // "YYYY-MM-DD HH:MM:SS"
    if (line.size() < kLength || line[4] != '-' || line[7] != '-' || line[10] != ' ' ||
        line[13] != ':' || line[16] != ':') {
        return std::nullopt;
    }
    const int year = Number(line, 0, 4);
    const int month = Number(line, 5, 2);
    const int day = Number(line, 8, 2);
    const int hour = Number(line, 11, 2);
    const int minute = Number(line, 14, 2);
    const int second = Number(line, 17, 2);
    // The month range is tested before DaysInMonth is called, and || stops at the first failure,
    // so kDays is never indexed with a bad month.
    if (year < 0 || month < 1 || month > 12 || day < 1 ||
        static_cast<unsigned>(day) > DaysInMonth(year, static_cast<unsigned>(month)) || hour < 0 ||
        hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
        return std::nullopt;
    }
    ReceiveTime time;
    time.seconds =
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
        hour * 3600 + minute * 60 + second;
    if (line.size() > kLength && line[kLength] == '.') {
        std::size_t end = kLength + 1;
        while (end < line.size() && Digit(line[end])) {
            ++end;
        }
        const std::size_t digits = end - kLength - 1;
        if (digits == 0) {
            return time;  // a "." without digits is no fraction
        }
        if (digits > 9) {
            return std::nullopt;
        }
        std::uint32_t fraction = 0;
        // The digits fill nanoseconds from the left and zeros pad the rest, so ".12" gives
        // 120000000 with fractionDigits 2.
        for (std::size_t i = kLength + 1; i < kLength + 10; ++i) {
            fraction = fraction * 10 + (i < end ? static_cast<std::uint32_t>(line[i] - '0') : 0);
        }
        time.nanoseconds = fraction;
        time.fractionDigits = static_cast<int>(digits);
    }
    return time;
}

std::string Iso8601(const ReceiveTime& time) {
    std::int64_t days = time.seconds / 86400;
    // % keeps the sign of the dividend, so a negative time moves back one day. For example, -1
    // second gives day -1 at 86399 seconds, which prints as 1969-12-31T23:59:59Z.
    std::int64_t rest = time.seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    const CivilDate date = CivilFromDays(days);
    std::string out;
    out.reserve(32);
    AppendPadded(out, date.year, 4);
    out.push_back('-');
    AppendPadded(out, date.month, 2);
    out.push_back('-');
    AppendPadded(out, date.day, 2);
    out.push_back('T');
    AppendPadded(out, rest / 3600, 2);
    out.push_back(':');
    AppendPadded(out, rest / 60 % 60, 2);
    out.push_back(':');
    AppendPadded(out, rest % 60, 2);
    if (time.fractionDigits > 0) {
        std::string fraction;
        AppendPadded(fraction, time.nanoseconds, 9);
        out.push_back('.');
        // The nine-digit nanosecond text is cut to the number of digits the line gave, so .12
        // prints as .12 rather than .120000000.
        out.append(fraction, 0, static_cast<std::size_t>(time.fractionDigits));
    }
    out.push_back('Z');
    return out;
}

std::string ReceiveTimeLine(const ReceiveTime& time) {
    std::string line = Iso8601(time);
    // For a four-digit year, index 10 holds the T. Replacing it with a space and dropping the Z
    // gives the space-separated form that ParseReceiveTime accepts.
    line[10] = ' ';
    line.pop_back();  // the Z
    return line;
}

ReceiveTime ReceiveTimeAt(std::int64_t nanoseconds, int fractionDigits) {
    constexpr std::int64_t kPerSecond = 1'000'000'000;
    ReceiveTime time;
    time.seconds = nanoseconds / kPerSecond;
    std::int64_t rest = nanoseconds % kPerSecond;
    // This floors the same way Iso8601 does, so nanoseconds stays within 0 to 999,999,999. For
    // example, -1 ns gives seconds -1 and nanoseconds 999,999,999.
    if (rest < 0) {
        rest += kPerSecond;
        --time.seconds;
    }
    time.nanoseconds = static_cast<std::uint32_t>(rest);
    time.fractionDigits = fractionDigits;
    return time;
}

}  // namespace orvanta
