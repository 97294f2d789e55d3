/*
 * Builds the byte frames the tests feed to the programs, and renders a frame as a capture-log
 * block. Beacon frames are 80 bytes with signature AA A1, ADCS frames 108 bytes with 1A A2, and
 * orbit frames 116 bytes with 1A A8. The edge frames fill every field with extreme values.
 * FrameBlock reuses AppendCaptureBlock with LF line ends, and WriteFile stores the result.
 */
#include "tests/common/capture_logs.h"

#include <algorithm>
#include <fstream>

#include "tests/common/capture_log_text.h"

namespace orvanta::test {

namespace {

// Stores the low byte first, in two's complement: -10 is 0xFFF6, written as F6 then FF.
void Put16(Bytes& frame, std::size_t offset, std::int16_t value) {
    const auto raw = static_cast<std::uint16_t>(value);
    frame[offset] = static_cast<std::uint8_t>(raw & 0xFF);
    frame[offset + 1] = static_cast<std::uint8_t>(raw >> 8);
}

// Gives two digits for n from 0 to 99, so 7 becomes "07".
std::string TwoDigits(int n) {
    return {static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
}

}  // namespace

// RxTime(14, 48) gives "2017-07-27 21:14:48"; the date and hour are fixed.
std::string RxTime(int minute, int second) {
    return "2017-07-27 21:" + TwoDigits(minute) + ":" + TwoDigits(second);
}

// The length line carries the frame's own size, there is no "contents =" line, and nothing follows
// the asterisks.
std::string FrameBlock(std::string_view rxTimeLine, const Bytes& frame) {
    std::string block;
    AppendCaptureBlock(block, rxTimeLine, static_cast<int>(frame.size()), frame, false, "", "\n");
    return block;
}

Bytes BeaconFrame(std::uint8_t payloadMode, std::uint8_t batteryVolt, std::int16_t quart3Raw) {
    Bytes frame(80, 0);
    frame[4] = 0xAA;
    frame[5] = 0xA1;
    frame[6] = payloadMode;
    frame[16] = batteryVolt;
    Put16(frame, 30, quart3Raw);
    frame[53] = 0xE1;  // year 2017
    frame[54] = 0x07;
    // Month and day follow the little-endian year 0x07E1.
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

Bytes BeaconEdgeFrame(bool low) {
    // In the high variant every byte starts at 0xFF and only the flag bytes 61 to 67 are cleared.
    Bytes frame(80, low ? 0x00 : 0xFF);
    frame[4] = 0xAA;
    frame[5] = 0xA1;
    if (low) {
        // Signed fields at their lowest, unsigned ones at their highest: the longest texts.
        std::fill(frame.begin() + 6, frame.begin() + 20, 0xFF);
        frame[17] = 0x80;  // S8
        for (const std::size_t offset : {20, 22, 26, 28, 30, 32, 34, 36, 40, 42}) {
            Put16(frame, offset, -32768);
        }
        std::fill(frame.begin() + 44, frame.begin() + 46, 0xFF);
        std::fill(frame.begin() + 51, frame.begin() + 53, 0xFF);
        std::fill(frame.begin() + 61, frame.begin() + 68, 0xFF);
    } else {
        std::fill(frame.begin() + 61, frame.begin() + 68, 0x00);  // False
        frame[17] = 0x7F;
        for (const std::size_t offset : {20, 22, 26, 28, 30, 32, 34, 36, 40, 42}) {
            Put16(frame, offset, 32767);
        }
    }
    // Both variants share these: the field at 38 is -10, and bytes 57 to 59 are zero.
    Put16(frame, 38, -10);
    frame[53] = 0xE1;  // 2017-07-27 00:00:00
    frame[54] = 0x07;
    frame[55] = 7;
    frame[56] = 27;
    std::fill(frame.begin() + 57, frame.begin() + 60, 0);
    return frame;
}

Bytes AdcsEdgeFrame(bool low) {
    Bytes frame(108, 0);
    frame[4] = 0x1A;
    frame[5] = 0xA2;
    // Sets every 16-bit field from 6 to 98; the lines below then overwrite bytes 57 to 62 and the
    // fields at 66, 68 and 96.
    for (std::size_t offset = 6; offset < 100; offset += 2) {
        Put16(frame, offset, low ? -32768 : 32767);
    }
    // Magn Mix (S32) negative, which gives eight hex digits, and the mode flags at their
    // highest; the unsigned fields at their highest.
    std::fill(frame.begin() + 57, frame.begin() + 63, 0xFF);
    for (const std::size_t offset : {66, 68, 96}) {
        Put16(frame, offset, -1);
    }
    return frame;
}

Bytes OrbitEdgeFrame() {
    Bytes frame = OrbitFrame(27);
    for (const std::size_t offset : {16, 24, 32, 40, 48, 52, 60, 68, 76, 84, 92, 100}) {
        // Written low byte first, so each of the twelve floats is little-endian.
        const std::uint32_t bits = 0xFF7FFFFF;  // -3.4028234E+38
        for (int i = 0; i < 4; ++i) {
            frame[offset + static_cast<std::size_t>(i)] =
                static_cast<std::uint8_t>(bits >> (8 * i));
        }
    }
    return frame;
}

bool WriteFile(const std::string& path, std::string_view text) {
    // Truncates any existing file; the result is false if opening or writing failed.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return static_cast<bool>(out);
}

}  // namespace orvanta::test
