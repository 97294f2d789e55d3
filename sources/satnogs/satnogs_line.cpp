/*
 * Reads SatNOGS export lines. Split cuts a line at "|" into time, hex and an optional observer;
 * ParseSatnogsTime checks the time's shape and hands it to ParseReceiveTime; ParseSatnogsLine
 * decodes the hex into the caller's buffer. SatnogsExportShaped applies the same checks and also
 * demands the export's exact 19-character time with a space.
 */
#include "sources/satnogs/satnogs_line.h"

#include <algorithm>
#include <string>

namespace orvanta {

namespace {

// Characters an observer may hold: printable ASCII, no "|".
bool ObserverText(std::string_view text) {
    // 1 to 64 characters, each from "!" to "~" except "|", so blanks and control characters fail.
    return !text.empty() && text.size() <= 64 && std::all_of(text.begin(), text.end(), [](char c) {
        return c > ' ' && c < 127 && c != '|';
    });
}

bool HexOnly(std::string_view hex) {
    // True for an empty view; callers test emptiness on their own.
    return std::all_of(hex.begin(), hex.end(), [](char c) { return HexDigitValue(c) >= 0; });
}

struct Fields {
    std::string_view time, hex, observer;
    bool ok = false;
};

Fields Split(std::string_view line) {
    Fields fields;
    const std::size_t first = line.find('|');
    if (first == std::string_view::npos) {
        return fields;
    }
    fields.time = line.substr(0, first);
    fields.hex = line.substr(first + 1);
    // After a second "|", the rest of the line is the observer. It must pass ObserverText or the
    // line is not ok, so any later "|" fails too.
    if (const std::size_t second = fields.hex.find('|'); second != std::string_view::npos) {
        fields.observer = fields.hex.substr(second + 1);
        fields.hex = fields.hex.substr(0, second);
        if (!ObserverText(fields.observer)) {
            return fields;
        }
    }
    fields.ok = true;
    return fields;
}

std::string_view WithoutCr(std::string_view line) {
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return line;
}

}  // namespace

std::optional<ReceiveTime> ParseSatnogsTime(std::string_view text) {
    // Only the length and the date-time separator are checked here; the digits are left to
    // ParseReceiveTime.
    if (text.size() < 19 || (text[10] != ' ' && text[10] != 'T')) {
        return std::nullopt;
    }
    if (text.ends_with("Z")) {
        text.remove_suffix(1);
    } else if (text.ends_with("+00:00")) {
        text.remove_suffix(6);
    }
    // After "YYYY-MM-DDTHH:MM:SS" only a fraction may follow: end 20 is a dot without digits, and
    // past 29 means more than nine digits. "2024-05-01T12:00:07.123Z" loses its "Z", stops at 23
    // and is read as "2024-05-01 12:00:07.123".
    std::size_t end = 19;
    if (end < text.size() && text[end] == '.') {
        ++end;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') {
            ++end;
        }
        if (end == 20 || end > 29) {
            return std::nullopt;
        }
    }
    if (end != text.size()) {
        return std::nullopt;
    }
    std::string line(text);
    line[10] = ' ';
    return ParseReceiveTime(line);
}

SatnogsLine ParseSatnogsLine(std::string_view line, FrameBytes& buffer) {
    SatnogsLine out;
    line = WithoutCr(line);
    // Blank lines keep the default Nothing; any other line is Bad until it passes every check.
    if (line.find_first_not_of(" \t") == std::string_view::npos) {
        return out;
    }
    out.kind = SatnogsLineKind::Bad;
    const Fields fields = Split(line);
    if (!fields.ok || fields.hex.empty() || fields.hex.size() % 2 != 0 || !HexOnly(fields.hex)) {
        return out;
    }
    const std::optional<ReceiveTime> time = ParseSatnogsTime(fields.time);
    if (!time) {
        return out;
    }
    // The length is checked after the time, so a line with a bad time is Bad even when its frame
    // is too long.
    if (fields.hex.size() / 2 > static_cast<std::size_t>(kFrameBufferSize)) {
        out.kind = SatnogsLineKind::TooLong;
        return out;
    }
    const std::size_t n = fields.hex.size() / 2;
    for (std::size_t i = 0; i < n; ++i) {
        buffer[i] = static_cast<std::uint8_t>(HexDigitValue(fields.hex[2 * i]) * 16 +
                                              HexDigitValue(fields.hex[2 * i + 1]));
    }
    // Zeroes the rest of the buffer so that bytes of a longer earlier frame do not remain.
    std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(n), buffer.end(), 0);
    out.kind = SatnogsLineKind::Frame;
    out.time = *time;
    out.length = n;
    // A view into `line`, valid only as long as the caller's text.
    out.observer = fields.observer;
    return out;
}

bool SatnogsExportShaped(std::string_view line) {
    line = WithoutCr(line);
    const Fields fields = Split(line);
    return fields.ok && fields.time.size() == 19 && fields.time[10] == ' ' && !fields.hex.empty() &&
           fields.hex.size() % 2 == 0 && HexOnly(fields.hex) &&
           ParseSatnogsTime(fields.time).has_value();
}

}  // namespace orvanta
