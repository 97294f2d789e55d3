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

FrameCounts& FrameCounts::operator+=(const FrameCounts& more) {
    handedOn += more.handedOn;
    decoded += more.decoded;
    other += more.other;
    incomplete += more.incomplete;
    foreign += more.foreign;
    if (foreignProgram.empty()) {
        foreignProgram = more.foreignProgram;
    }
    return *this;
}

std::string FramesLine(const FrameCounts& counts) {
    return "Frames: " + std::to_string(counts.handedOn) + " read, " +
           std::to_string(counts.decoded) + " decoded, " + std::to_string(counts.other) +
           " of other kinds, " + std::to_string(counts.incomplete) + " incomplete";
}

std::string FramesNote(const FrameCounts& counts) {
    if (counts.other == 0 && counts.incomplete == 0) {
        return {};
    }
    return "  (" + std::to_string(counts.other) + " frames of other kinds, " +
           std::to_string(counts.incomplete) + " incomplete)";
}

std::string NoKnownFrameText(const FrameCounts& counts) {
    std::string text = "no frame of a known kind in this capture log";
    if (counts.foreign > 0 && !counts.foreignProgram.empty()) {
        text.append("; it holds ")
            .append(std::to_string(counts.foreign))
            .append(counts.foreign == 1 ? " frame for " : " frames for ")
            .append(counts.foreignProgram);
    }
    return text;
}

void ProfileFrameHandler::OnFrame(const FrameContext& context) {
    ++counts_.handedOn;
    if (!context.Complete) {
        ++counts_.incomplete;
    }
    if (profile_.OnFrame(context, tables_, log_)) {
        ++counts_.decoded;
        return;
    }
    ++counts_.other;
    if (siblings_ == nullptr) {
        return;
    }
    for (const TelemetryProfile* sibling : *siblings_) {
        if (sibling->Recognises(context)) {
            ++counts_.foreign;
            if (counts_.foreignProgram.empty()) {
                counts_.foreignProgram = sibling->ProgramName();
            }
            return;
        }
    }
}

}  // namespace orvanta
