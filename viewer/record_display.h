// The main window's cells, lamps and record texts as a program's profile presents them: the
// placeholder cells at start, the captions every File > Open writes, and the texts of the
// record the navigator shows.
#pragma once

#include <cstdint>

#include "core/telemetry_profile.h"
#include "viewer/window_state.h"

namespace orvanta {

// Makes the cells of the catalogue exist (placeholder captions, initial units, grey lamps).
void InitCells(const TelemetryProfile& profile, WindowState& state);
void WriteCaptions(const TelemetryProfile& profile, WindowState& state);
// Shows the records at `position`; above a table's Count its cells show empty texts.
void ShowRecord(const TelemetryProfile& profile, WindowState& state, const TableSet& tables,
                std::int32_t position);

}  // namespace orvanta
