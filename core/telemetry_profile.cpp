#include "core/telemetry_profile.h"

#include <algorithm>

namespace orvanta {

void WriteFrameLogLine(FrameLogSink* sink, const FrameContext& context) {
    if (sink == nullptr) {
        return;
    }
    std::string line = std::to_string(context.PduLength);
    line.reserve(line.size() + 5 +
                 static_cast<std::size_t>(std::max<int>(context.PduLength, 0)) * 3);
    line.append(" | ");
    context.AppendFrameHexText(line);
    line.append("\r\n");
    sink->AppendLine(line);
}

void TelemetryProfile::InitCells(WindowState& state) const {
    int highest = 0;
    for (const FieldSpec& field : Catalogue()) {
        highest = std::max(highest, field.slot);
    }
    state.Cells.assign(static_cast<std::size_t>(highest) + 1, FieldCell{});
    for (const FieldSpec& field : Catalogue()) {
        FieldCell& cell = state.Cells[static_cast<std::size_t>(field.slot)];
        cell.exists = true;
        cell.UnitText = field.unit;
    }
}

}  // namespace orvanta
