/*
 * Parses and writes frame lines: an optional receive time, one separator, then hex digit pairs.
 * Split finds the separator. ParseTime checks the time's exact shape before ParseReceiveTime reads
 * it. HexDigits counts digits and rejects any other character. ParseHexLine then packs digit pairs
 * into the caller's buffer. HexLineShaped runs the same checks without the even-count and length
 * limits, so a file can be recognised by its first lines. HexLineText writes the line form back
 * out.
 */
#include "sources/hex_lines/hex_line.h"

namespace orvanta {

namespace {

bool Blank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (Blank(text.front()) || text.front() == '\r')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (Blank(text.back()) || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

bool Separator(char c) {
    return c == '|' || c == ',' || c == '\t';
}

// "YYYY-MM-DD HH:MM:SS[.f]" or "YYYY-MM-DDTHH:MM:SS[.f][Z]" and nothing else.
std::optional<ReceiveTime> ParseTime(std::string_view text) {
    // Nineteen characters is "YYYY-MM-DD HH:MM:SS" with no fraction, and index 10 is the character
    // between date and time.
    if (text.size() < 19 || (text[10] != ' ' && text[10] != 'T')) {
        return std::nullopt;
    }
    const bool iso = text[10] == 'T';
    if (iso && text.back() == 'Z') {
        text.remove_suffix(1);
    }
    std::string line(text);
    // The T becomes a space so both forms reach ParseReceiveTime alike.
    line[10] = ' ';
    std::size_t end = 19;
    if (end < line.size() && line[end] == '.') {
        ++end;
        while (end < line.size() && line[end] >= '0' && line[end] <= '9') {
            ++end;
        }
    }
    // Anything after the fraction fails, and so does a lone dot: a length of 20 is the 19
    // characters plus "." with no digit.
    if (end != line.size() || line.size() == 20) {
        return std::nullopt;
    }
    const std::optional<ReceiveTime> time = ParseReceiveTime(line);
    // More than nine digits of fraction are not read as one.
    const auto digits = time ? static_cast<std::size_t>(time->fractionDigits) : 0;
    // With ten fraction digits the line is 30 long, but if fractionDigits says 9, then 19 + 10 =
    // 29 and the time is refused.
    if (time && 19 + (digits > 0 ? digits + 1 : 0) != line.size()) {
        return std::nullopt;
    }
    return time;
}

// The hex part: its digit count, or nullopt when a character is neither a digit nor a blank.
std::optional<std::size_t> HexDigits(std::string_view hex) {
    std::size_t digits = 0;
    for (const char c : hex) {
        if (HexDigitValue(c) >= 0) {
            ++digits;
        } else if (!Blank(c)) {
            return std::nullopt;
        }
    }
    return digits;
}

struct Parts {
    std::string_view time;
    std::string_view hex;
    bool hasTime = false;
};

Parts Split(std::string_view line) {
    Parts parts;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (Separator(line[i])) {
            // A tab between hex bytes is a blank, not the separator, when no time stands before.
            const std::string_view before = Trimmed(line.substr(0, i));
            // In "01\t02 03" the text before the tab is all hex, so the tab is a blank. A time
            // before a tab holds "-" and ":", so HexDigits fails and the tab splits the line.
            if (line[i] == '\t' && HexDigits(before)) {
                continue;
            }
            parts.time = before;
            parts.hex = Trimmed(line.substr(i + 1));
            parts.hasTime = true;
            return parts;
        }
    }
    parts.hex = line;
    return parts;
}

}  // namespace

HexLine ParseHexLine(std::string_view line, FrameBytes& buffer) {
    HexLine out;
    line = Trimmed(line);
    // Blank and comment lines keep Nothing from HexLine's default; every later early return
    // reports Bad unless the kind is changed.
    if (line.empty() || line.front() == '#') {
        return out;
    }
    out.kind = HexLineKind::Bad;
    const Parts parts = Split(line);
    if (parts.hasTime) {
        out.time = ParseTime(parts.time);
        if (!out.time) {
            return out;
        }
    }
    const std::optional<std::size_t> digits = HexDigits(parts.hex);
    // Each byte needs two digits, so "1 23" with three digits is Bad.
    if (!digits || *digits == 0 || *digits % 2 != 0) {
        return out;
    }
    // Checked before any write, so no byte is stored past kFrameBufferSize.
    if (*digits / 2 > static_cast<std::size_t>(kFrameBufferSize)) {
        out.kind = HexLineKind::TooLong;
        return out;
    }
    std::size_t n = 0;
    int high = -1;
    // Digits pair across blanks: "1 2" gives 0x12, since only the digit count was checked.
    for (const char c : parts.hex) {
        const int value = HexDigitValue(c);
        if (value < 0) {
            continue;
        }
        if (high < 0) {
            high = value;
        } else {
            buffer[n++] = static_cast<std::uint8_t>(high * 16 + value);
            high = -1;
        }
    }
    // Bytes after the frame are zeroed so a longer earlier frame leaves nothing in the buffer.
    std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(n), buffer.end(), 0);
    out.kind = HexLineKind::Frame;
    out.length = n;
    return out;
}

// An odd digit count or an overlong frame still passes here, so a file is recognised even when
// some of its lines will be rejected on reading.
bool HexLineShaped(std::string_view line) {
    line = Trimmed(line);
    if (line.empty() || line.front() == '#') {
        return false;
    }
    const Parts parts = Split(line);
    if (parts.hasTime && !ParseTime(parts.time)) {
        return false;
    }
    const std::optional<std::size_t> digits = HexDigits(parts.hex);
    return digits && *digits > 0;
}

std::string HexLineText(const std::optional<ReceiveTime>& time, const std::uint8_t* data,
                        std::size_t size) {
    std::string out;
    if (time) {
        out = ReceiveTimeLine(*time);
        out.push_back('|');
    }
    for (std::size_t i = 0; i < size; ++i) {
        if (i > 0) {
            out.push_back(' ');
        }
        // High nibble first: 0xF4 indexes kHexDigits with 15, then with 4.
        out.push_back(kHexDigits[data[i] >> 4U]);
        out.push_back(kHexDigits[data[i] & 15U]);
    }
    return out;
}

}  // namespace orvanta
