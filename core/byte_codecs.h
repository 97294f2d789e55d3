// Small conversion routines shared by both programs: little-endian fields of the frame
// buffer, hexadecimal tokens of dump lines, byte texts, padding and the satellite clock text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orvanta {

inline constexpr int kFrameBufferSize = 513;  // indices 0 to 512
using FrameBytes = std::array<std::uint8_t, kFrameBufferSize>;

// Receives the one message the codecs can raise; the window shows it in a message box.
using MessageHandler = std::function<void(std::string_view message)>;

inline constexpr std::string_view kComposeOrderMessage =
    "Start record can not be greater then End record...!";

// Composes bytes[first..last] least significant first; only the byte at `last` may carry a
// sign (when unsignedTop is false). A last of 0 or less means the highest index of the run.
// first > last or first < 0: the message goes to onMessage (when given) and the result is -1.
// Any other fault (an index outside the run) gives 0.
double ComposeLittleEndian(std::span<const std::uint8_t> bytes, std::int32_t first,
                           std::int32_t last, bool unsignedTop,
                           const MessageHandler& onMessage = {});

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

// Appends blanks up to width; never cuts.
std::string PadRight(std::string_view text, std::int32_t width);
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
