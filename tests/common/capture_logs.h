// Small capture logs written by the window and viewer tests: one frame block per frame, as the
// receiving chain prints it (timestamp line, length line, hex dump lines, closing asterisks;
// LF line ends), written by AppendCaptureBlock of tests/common/capture_log_text.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvanta::test {

using Bytes = std::vector<std::uint8_t>;

// "2017-07-27 21:<minute>:<second>", a receive-timestamp line.
std::string RxTime(int minute, int second);

// One frame block of the capture log.
std::string FrameBlock(std::string_view rxTimeLine, const Bytes& frame);

// Beacon frame: slot 0 (payload mode, the lamps), slot 7 (battery volts / 20) and slot 15
// (quaternion #3, raw / 16384).
Bytes BeaconFrame(std::uint8_t payloadMode, std::uint8_t batteryVolt, std::int16_t quart3Raw);

// ADCS frame: slot 7 (gyro raw) and slot 15 (raw x 4).
Bytes AdcsFrame(std::int16_t gyroYRaw, std::int16_t magYRaw);

// Orbit frame of 2017-07-<day> 21:14:48 (slot 100 = 17, slot 102 = day).
Bytes OrbitFrame(std::uint8_t day);

// Frames whose every field holds the end of its raw range that gives the longest text: the
// lowest raw numbers (`low`), or the highest. Beacon slot 19 (ADCS Mode) holds -10 in both.
Bytes BeaconEdgeFrame(bool low);
Bytes AdcsEdgeFrame(bool low);
// Orbit frame of 2017-07-27 whose twelve floats all hold -3.4028234E+38.
Bytes OrbitEdgeFrame();

// Writes text to path; false when it cannot be written.
bool WriteFile(const std::string& path, std::string_view text);

}  // namespace orvanta::test
