// Capture-log text for beacon tests: blocks as the receiving chain writes them (timestamp
// line, length line, hex dump lines, closing asterisks; CR LF endings), read through the
// real CaptureLogReader into a BeaconProfile.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/telemetry_profile.h"
#include "profiles/beacon/beacon_profile.h"
#include "sources/capture_log/capture_log_reader.h"
#include "tests/common/capture_log_text.h"
#include "viewer/record_display.h"

namespace orvanta::test {

using BeaconBytes = std::array<std::uint8_t, 80>;

// A plausible beacon frame. Bytes 53 to 59 carry the satellite time 2017-07-27 21:14:48.
inline BeaconBytes BaseFrame() {
    BeaconBytes b{};
    const std::uint8_t head[] = {
        0x10, 0x20, 0x30, 0x40, 0xAA, 0xA1,  // 0-3 not interpreted, 4-5 signature
        0xA5, 0x03, 0x0A, 0x1B, 0x02,        // slots 0 to 4
        0x39, 0x30, 0x00, 0x00,              // slot 5: 12345
        0x57, 0xCD, 0xFE, 0x19, 0x0C,        // slots 6 to 10
        0x50, 0x01, 0x40, 0x01,              // slots 11, 12: 336, 320
    };
    std::copy(std::begin(head), std::end(head), b.begin());
    for (std::size_t i = 24; i < b.size(); ++i) {
        b[i] = static_cast<std::uint8_t>(0x31 + i);  // stale-looking filler
    }
    const std::uint8_t time[] = {0xE1, 0x07, 0x07, 0x1B, 0x15, 0x0E, 0x30};
    std::copy(std::begin(time), std::end(time), b.begin() + 53);
    return b;
}

inline BeaconBytes Patched(BeaconBytes b, std::size_t offset,
                           std::initializer_list<std::uint8_t> bytes) {
    for (const std::uint8_t v : bytes) {
        b[offset++] = v;
    }
    return b;
}

inline std::string TimestampLine(int second) {
    std::string s = second < 10 ? "0" + std::to_string(second) : std::to_string(second);
    return "2017-07-27 21:15:" + s + " UTC rx frame";
}

// One block; `dumpBytes` limits how many bytes the dump lines carry (a block cut short).
inline std::string CaptureBlock(const BeaconBytes& bytes, std::string_view timestamp,
                                int pduLength = 80, std::size_t dumpBytes = 80) {
    std::string text;
    AppendCaptureBlock(text, timestamp, pduLength,
                       std::span<const std::uint8_t>(bytes.data(), dumpBytes), false,
                       "rx: frame done\r\n");
    return text;
}

// The profile, its tables, a window state with its cells, and one reader for all loads.
struct BeaconRig {
    BeaconProfile profile;
    TableSet tables = profile.MakeTables();
    WindowState state;
    FrameLogLines log;
    CaptureLogReader reader;

    BeaconRig() { InitCells(profile, state); }
    void Load(std::string_view text, bool withLog = true) {
        ProfileFrameHandler handler(profile, tables, withLog ? &log : nullptr);
        reader.ReadText(text, handler);
    }
    const RecordTable& Beacon() const { return tables.at(BeaconProfile::kBeaconTable); }
    void Show(std::int32_t position) { ShowRecord(profile, state, tables, position); }
    const std::string& Text(int slot) const { return state.cells.at(slot).valueText; }
};

}  // namespace orvanta::test
