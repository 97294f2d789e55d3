// Small conversion routines shared by both programs: little-endian fields of the frame
// buffer, hexadecimal tokens of dump lines, byte texts, padding and the satellite clock text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvanta {

inline constexpr int kFrameBufferSize = 513;  // indices 0 to 512
using FrameBytes = std::array<std::uint8_t, kFrameBufferSize>;

// Field readers of the frame buffer. An empty result means the read failed (a byte outside
// the buffer); the caller skips the one step that needed the value.
std::optional<std::int32_t> ReadU16(const FrameBytes& buffer, std::int32_t offset);
std::optional<std::int16_t> ReadS16(const FrameBytes& buffer, std::int32_t offset);
std::optional<std::uint32_t> ReadU32(const FrameBytes& buffer, std::int32_t offset);
std::optional<std::int32_t> ReadS32(const FrameBytes& buffer, std::int32_t offset);
std::optional<std::int16_t> ReadS8(const FrameBytes& buffer, std::int32_t offset);
std::optional<std::uint8_t> ReadByte(const FrameBytes& buffer, std::int32_t offset);
// Never fails: bytes outside the buffer count as 0.
float ReadFloatLE(const FrameBytes& buffer, std::int32_t offset);

// Reads a hexadecimal token ("0x"/"&H" prefixes in either case). Reading stops at the first
// character that is not a hex digit; no digit gives 0, and so do more than eight digits.
std::int32_t ParseHexToken(std::string_view token);
namespace detail {
constexpr std::array<std::int8_t, 256> MakeHexTable() {
    std::array<std::int8_t, 256> table{};
    for (auto& v : table) {
        v = -1;
    }
    for (int c = '0'; c <= '9'; ++c) {
        table[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(c - '0');
    }
    for (int c = 'A'; c <= 'F'; ++c) {
        table[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(c - 'A' + 10);
        table[static_cast<std::size_t>(c + 32)] = static_cast<std::int8_t>(c - 'A' + 10);
    }
    return table;
}
inline constexpr std::array<std::int8_t, 256> kHexValue = MakeHexTable();
}  // namespace detail

// 0 to 15 for a hex digit of either case, -1 for any other character.
inline int HexDigitValue(char c) {
    return detail::kHexValue[static_cast<unsigned char>(c)];
}

// Two upper-case hex digits.
std::string HexByte(std::uint8_t b);
inline constexpr char kHexDigits[] = "0123456789ABCDEF";

// Appends text and then blanks up to width; never cuts.
void AppendPadded(std::string& out, std::string_view text, std::int32_t width);

// "YYYY-MM-DD HH:MM:SS" without validation; byte fields get at least two digits.
std::string SatTimeText(std::int32_t year, std::uint8_t month, std::uint8_t day, std::uint8_t hour,
                        std::uint8_t minute, std::uint8_t second);
// The same text written to `out` (room for kSatTimeTextRoom characters) without allocating;
// returns its length.
inline constexpr std::size_t kSatTimeTextRoom = 32;
std::size_t WriteSatTimeText(char* out, std::int32_t year, std::uint8_t month, std::uint8_t day,
                             std::uint8_t hour, std::uint8_t minute, std::uint8_t second);

}  // namespace orvanta
