// Test helpers: the ADCS profile fed from capture-log text through the real reader.
#pragma once

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/telemetry_profile.h"
#include "profiles/adcs/adcs_profile.h"
#include "sources/capture_log/capture_log_reader.h"
#include "tests/common/capture_log_text.h"
#include "viewer/record_display.h"
#include "viewer/window_state.h"

namespace orvanta::test {

// The two frame kinds of the program, zeros but for their signatures.
inline TestFrame AdcsTestFrame() {
    return {108, 0x1A, 0xA2};
}
inline TestFrame OrbitTestFrame() {
    return {116, 0x1A, 0xA8};
}

// The profile as the program runs it: the reader hands every closed frame to OnFrame.
struct LoadedProfile : FrameHandler {
    AdcsProfile profile;
    TableSet tables = profile.MakeTables();
    FrameLogLines frameLog;
    FrameLogSink* sink = &frameLog;
    CaptureLogReader reader;
    WindowState state;

    LoadedProfile() {
        InitCells(profile, state);
        WriteCaptions(profile, state);
    }
    void OnFrame(const FrameContext& context) override { profile.OnFrame(context, tables, sink); }
    void Read(std::string_view text) { reader.ReadText(text, *this); }

    const RecordTable& Adcs() const { return tables.at(AdcsProfile::kAdcsTable); }
    const RecordTable& Orbit() const { return tables.at(AdcsProfile::kOrbitTable); }
    const std::string& Shown(int slot) const {
        return state.cells.at(static_cast<std::size_t>(slot)).valueText;
    }
};

}  // namespace orvanta::test
