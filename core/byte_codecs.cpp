/*
 * Reads little-endian integers and floats from the fixed frame buffer, parses hexadecimal tokens,
 * and writes byte, padding and clock texts. Each integer reader checks its whole span with
 * InBuffer before Little assembles the bytes, and returns empty rather than read outside the
 * buffer. The float reader instead treats missing bytes as zero. The clock writer copies two-digit
 * pairs from a compile-time table, so it formats without allocating.
 */
#include "core/byte_codecs.h"

#include <array>
#include <bit>
#include <charconv>
#include <cstring>

namespace orvanta {

namespace {

// Example: offset 511 with width 2 ends at index 512, the last one, and passes; width 4 fails.
bool InBuffer(std::int32_t offset, std::int32_t width) {
    // In 64 bits, so that an offset near the top of the 32-bit range cannot wrap around.
    return offset >= 0 && static_cast<std::int64_t>(offset) + width <= kFrameBufferSize;
}

// Starts at the highest byte and shifts it up, so the byte at offset ends up least significant:
// bytes 0x34 then 0x12 give 0x1234.
std::uint32_t Little(const FrameBytes& buffer, std::int32_t offset, std::int32_t width) {
    std::uint32_t value = 0;
    for (std::int32_t i = width - 1; i >= 0; --i) {
        value = (value << 8) | buffer[static_cast<std::size_t>(offset + i)];
    }
    return value;
}

}  // namespace

std::optional<std::int32_t> ReadU16(const FrameBytes& buffer, std::int32_t offset) {
    if (!InBuffer(offset, 2)) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(Little(buffer, offset, 2));
}

std::optional<std::int16_t> ReadS16(const FrameBytes& buffer, std::int32_t offset) {
    if (!InBuffer(offset, 2)) {
        return std::nullopt;
    }
    // Narrowed through 16 unsigned bits, so 0xFFFF becomes -1.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(Little(buffer, offset, 2)));
}

std::optional<std::uint32_t> ReadU32(const FrameBytes& buffer, std::int32_t offset) {
    if (!InBuffer(offset, 4)) {
        return std::nullopt;
    }
    return Little(buffer, offset, 4);
}

std::optional<std::int32_t> ReadS32(const FrameBytes& buffer, std::int32_t offset) {
    if (!InBuffer(offset, 4)) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(Little(buffer, offset, 4));
}

std::optional<std::int16_t> ReadS8(const FrameBytes& buffer, std::int32_t offset) {
    if (!InBuffer(offset, 1)) {
        return std::nullopt;
    }
    // The byte is read as signed first, so 0xFF gives -1, and is then widened.
    return static_cast<std::int16_t>(static_cast<std::int8_t>(buffer[offset]));
}

std::optional<std::uint8_t> ReadByte(const FrameBytes& buffer, std::int32_t offset) {
    if (!InBuffer(offset, 1)) {
        return std::nullopt;
    }
    return buffer[static_cast<std::size_t>(offset)];
}

float ReadFloatLE(const FrameBytes& buffer, std::int32_t offset) {
    std::uint32_t bits = 0;
    for (std::int32_t i = 0; i < 4; ++i) {
        const std::int64_t at = static_cast<std::int64_t>(offset) + i;
        // Each byte is checked on its own: at offset 511 the two bytes inside the buffer fill the
        // low half and the high half stays 0.
        if (at >= 0 && at < kFrameBufferSize) {
            bits |= static_cast<std::uint32_t>(buffer[static_cast<std::size_t>(at)]) << (8 * i);
        }
    }
    return std::bit_cast<float>(bits);
}

namespace {

char Upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

}  // namespace

std::int32_t ParseHexToken(std::string_view token) {
    if (token.size() >= 2) {
        const char a = Upper(token[0]);
        const char b = Upper(token[1]);
        // A prefix is recognised only in the first two characters: "&hFF" gives 255, while "0x"
        // alone leaves no digits and gives 0.
        if ((a == '0' && b == 'X') || (a == '&' && b == 'H')) {
            token.remove_prefix(2);
        }
    }
    std::uint32_t value = 0;
    std::size_t digits = 0;
    for (const char c : token) {
        const int v = HexDigitValue(c);
        if (v < 0) {
            break;
        }
        // Leading zeros count as digits, so "000000001" gives 0; eight digits such as "FFFFFFFF"
        // fit and become -1 through the cast.
        if (++digits > 8) {
            return 0;  // does not fit 32 bits
        }
        value = (value << 4) | static_cast<std::uint32_t>(v);
    }
    return static_cast<std::int32_t>(value);
}

std::string HexByte(std::uint8_t b) {
    return {kHexDigits[b >> 4], kHexDigits[b & 15]};
}

void AppendPadded(std::string& out, std::string_view text, std::int32_t width) {
    out.append(text);
    if (width > 0 && text.size() < static_cast<std::size_t>(width)) {
        out.append(static_cast<std::size_t>(width) - text.size(), ' ');
    }
}

namespace {

// "00" to "99" one after the other: a number's two digits are copied at once.
constexpr std::array<char, 200> kDigitPairs = [] {
    // Pair v sits at index 2v: 7 is "07" at indices 14 and 15.
    std::array<char, 200> pairs{};
    for (std::size_t v = 0; v < 100; ++v) {
        pairs[2 * v] = static_cast<char>('0' + v / 10);
        pairs[2 * v + 1] = static_cast<char>('0' + v % 10);
    }
    return pairs;
}();

// At least two digits: 7 gives "07", 123 stays "123".
char* WriteTwoDigits(char* out, std::uint8_t v) {
    if (v < 100) {
        std::memcpy(out, kDigitPairs.data() + 2 * v, 2);
        return out + 2;
    }
    // Values 100 to 255 need three characters, which the three-character room holds.
    return std::to_chars(out, out + 3, static_cast<unsigned>(v)).ptr;
}

}  // namespace

std::size_t WriteSatTimeText(char* out, std::int32_t year, std::uint8_t month, std::uint8_t day,
                             std::uint8_t hour, std::uint8_t minute, std::uint8_t second) {
    char* p = out;
    if (year >= 1000 && year <= 9999) {  // every real clock: four digits written directly
        const auto y = static_cast<unsigned>(year);
        // Hundreds first, then the remainder: 1234 copies pair 12 and then pair 34.
        std::memcpy(p, kDigitPairs.data() + 2 * (y / 100), 2);
        std::memcpy(p + 2, kDigitPairs.data() + 2 * (y % 100), 2);
        p += 4;
    } else {
        // Any other year, negative ones included, takes at most 11 characters; the int32 minimum
        // is exactly 11.
        p = std::to_chars(out, out + 11, year).ptr;
    }
    *p++ = '-';
    p = WriteTwoDigits(p, month);
    *p++ = '-';
    p = WriteTwoDigits(p, day);
    *p++ = ' ';
    p = WriteTwoDigits(p, hour);
    *p++ = ':';
    p = WriteTwoDigits(p, minute);
    *p++ = ':';
    p = WriteTwoDigits(p, second);
    // The longest text is 31 characters (11 for the year, five separators and five three-digit
    // fields), which fits within kSatTimeTextRoom.
    return static_cast<std::size_t>(p - out);
}

std::string SatTimeText(std::int32_t year, std::uint8_t month, std::uint8_t day, std::uint8_t hour,
                        std::uint8_t minute, std::uint8_t second) {
    char text[kSatTimeTextRoom];
    return {text, WriteSatTimeText(text, year, month, day, hour, minute, second)};
}

}  // namespace orvanta
