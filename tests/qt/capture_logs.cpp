/*
 * Builds made-up capture-log text and frames for the Qt tests. The three frame builders return
 * zero-filled byte vectors with only a few fixed bytes and the caller's values set. RxTime makes a
 * timestamp line. FrameBlock turns a timestamp line and a frame into one log block: the timestamp
 * line, a "pdu_length = n" line, hex rows of 16 bytes each, and a closing row of 40 asterisks.
 * WriteFile puts the assembled text on disk.
 */
#include "capture_logs.h"

#include <fstream>

namespace orvanta::test {

namespace {

// Stores the value low byte first. For example, -2 becomes raw 0xFFFE, so frame[offset] gets 0xFE
// and frame[offset + 1] gets 0xFF. The caller must keep offset + 1 inside the frame.
void Put16(Bytes& frame, std::size_t offset, std::int16_t value) {
    const auto raw = static_cast<std::uint16_t>(value);
    frame[offset] = static_cast<std::uint8_t>(raw & 0xFF);
    frame[offset + 1] = static_cast<std::uint8_t>(raw >> 8);
}

// Writes exactly `digits` lowercase hex digits, most significant first, and silently drops higher
// bits. For example, value 0x20 with 4 digits gives "0020".
void AppendHex(std::string& out, unsigned value, int digits) {
    static constexpr char kDigits[] = "0123456789abcdef";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
        out.push_back(kDigits[(value >> shift) & 0xF]);
    }
}

// Only gives two proper digits for 0 to 99. For example, 7 gives "07".
std::string TwoDigits(int n) {
    return {static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
}

}  // namespace

// The date and hour are fixed and there are no milliseconds. For example, RxTime(5, 9) gives
// "2017-07-27 21:05:09".
std::string RxTime(int minute, int second) {
    return "2017-07-27 21:" + TwoDigits(minute) + ":" + TwoDigits(second);
}

std::string FrameBlock(std::string_view rxTimeLine, const Bytes& frame) {
    std::string block(rxTimeLine);
    block += "\n";
    block += "pdu_length = " + std::to_string(frame.size()) + "\n";
    // Each row starts with a four-digit hex offset. A 108-byte frame gives seven rows, 0000 to
    // 0060, and the last row holds only 12 bytes.
    for (std::size_t offset = 0; offset < frame.size(); offset += 16) {
        AppendHex(block, static_cast<unsigned>(offset), 4);
        block += ":";
        for (std::size_t i = offset; i < frame.size() && i < offset + 16; ++i) {
            block += " ";
            AppendHex(block, frame[i], 2);
        }
        block += "\n";
    }
    block += std::string(40, '*') + "\n";
    return block;
}

Bytes BeaconFrame(std::uint8_t payloadMode, std::uint8_t batteryVolt, std::int16_t quart3Raw) {
    // The 16-bit value passed in lands little-endian in bytes 30 and 31. Every byte that is not
    // set here stays zero.
    Bytes frame(80, 0);
    frame[4] = 0xAA;
    frame[5] = 0xA1;
    frame[6] = payloadMode;
    frame[16] = batteryVolt;
    Put16(frame, 30, quart3Raw);
    frame[53] = 0xE1;  // year 2017
    frame[54] = 0x07;
    frame[55] = 7;
    frame[56] = 27;
    return frame;
}

Bytes AdcsFrame(std::int16_t gyroYRaw, std::int16_t magYRaw) {
    Bytes frame(108, 0);
    frame[4] = 0x1A;
    frame[5] = 0xA2;
    Put16(frame, 20, gyroYRaw);
    Put16(frame, 36, magYRaw);
    return frame;
}

Bytes OrbitFrame(std::uint8_t day) {
    Bytes frame(116, 0);
    frame[4] = 0x1A;
    frame[5] = 0xA8;
    frame[6] = 17;
    frame[7] = 7;
    frame[8] = day;
    frame[9] = 21;
    frame[10] = 14;
    frame[11] = 48;
    return frame;
}

// Returns false if the file could not be opened or the write failed. An existing file is truncated
// first.
bool WriteFile(const std::string& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return static_cast<bool>(out);
}

}  // namespace orvanta::test
