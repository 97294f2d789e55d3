// Test helpers: frames of any kind as the receiving chain prints them in a capture log
// (timestamp line, length line, hex dump lines, closing asterisks; CR LF line ends).
#pragma once

#include <bit>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvanta::test {

// The bytes of one frame: zeros, with the two signature bytes at 4 and 5.
struct TestFrame {
    std::vector<std::uint8_t> bytes;

    TestFrame(int length, std::uint8_t byte4, std::uint8_t byte5)
        : bytes(static_cast<std::size_t>(length), 0) {
        bytes[4] = byte4;
        bytes[5] = byte5;
    }

    TestFrame& Put(int offset, const std::vector<std::uint8_t>& values) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            bytes.at(static_cast<std::size_t>(offset) + i) = values[i];
        }
        return *this;
    }
    TestFrame& PutFloat(int offset, float value) {
        const auto bits = std::bit_cast<std::uint32_t>(value);
        return Put(offset,
                   {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                    static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)});
    }
};

// Little-endian bytes of a 16-bit field (signed or unsigned).
inline std::vector<std::uint8_t> Le16(int value) {
    const auto bits = static_cast<std::uint16_t>(value);
    return {static_cast<std::uint8_t>(bits & 0xFF), static_cast<std::uint8_t>(bits >> 8)};
}

inline std::string Hex2(unsigned value) {
    constexpr char kDigits[] = "0123456789abcdef";
    return {kDigits[(value >> 4) & 15], kDigits[value & 15]};
}

// One block of a capture log: the timestamp line, the length line, optionally the line that
// announces the dump, the dump lines of `bytes` (16 a line), the closing asterisks and `after`
// (lines the receiving chain prints between blocks). Every line ends in `lineEnd`.
inline void AppendCaptureBlock(std::string& text, std::string_view timestamp, int pduLength,
                               std::span<const std::uint8_t> bytes, bool contentsLine,
                               std::string_view after, std::string_view lineEnd = "\r\n") {
    text.append(timestamp).append(lineEnd);
    text.append("pdu_length = ").append(std::to_string(pduLength)).append(lineEnd);
    if (contentsLine) {
        text.append("contents = ").append(lineEnd);
    }
    for (std::size_t at = 0; at < bytes.size(); at += 16) {
        text.append(Hex2(static_cast<unsigned>(at >> 8))).append(Hex2(static_cast<unsigned>(at)));
        text.append(":");
        for (std::size_t i = at; i < at + 16 && i < bytes.size(); ++i) {
            text.append(" ").append(Hex2(bytes[i]));
        }
        text.append(lineEnd);
    }
    text.append(std::string(40, '*')).append(lineEnd).append(after);
}

// The text of a capture log, CR LF line ends. Every block gets its own receive second,
// counted on from 2017-07-27 21:14:48.
class CaptureLogText {
  public:
    // The timestamp line of block `index`, without its line end.
    static std::string TimeLine(int index) {
        const int t = 21 * 3600 + 14 * 60 + 48 + index;
        const auto two = [](int v) {
            return std::string(1, char('0' + v / 10)) + char('0' + v % 10);
        };
        return "2017-07-27 " + two(t / 3600 % 24) + ":" + two(t / 60 % 60) + ":" + two(t % 60) +
               " UTC frame received";
    }

    // Appends one block; `pduLength` defaults to the frame's size. Returns its timestamp line.
    std::string Add(const TestFrame& frame, int pduLength = -1) {
        const std::string time = TimeLine(blocks_++);
        AppendCaptureBlock(text_, time,
                           pduLength < 0 ? static_cast<int>(frame.bytes.size()) : pduLength,
                           frame.bytes, true, "\r\n");
        return time;
    }
    const std::string& Text() const { return text_; }

  private:
    std::string text_;
    int blocks_ = 0;
};

}  // namespace orvanta::test
