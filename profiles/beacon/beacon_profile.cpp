#include "profiles/beacon/beacon_profile.h"

#include <limits>
#include <string>
#include <utility>

#include "core/byte_codecs.h"
#include "core/value_format.h"
#include "profiles/beacon/beacon_fields.h"

namespace orvanta {

namespace {

// The satellite's clock: year at 53 (unsigned 16 bits), then month, day, hour, minute and
// second, one byte each. Written to `text`; returns the length.
std::size_t SatTime(const FrameBytes& frame, char (&text)[kSatTimeTextRoom]) {
    const std::int32_t year = frame[53] | frame[54] << 8;
    return WriteSatTimeText(text, year, frame[55], frame[56], frame[57], frame[58], frame[59]);
}

// Slot 0 holds a whole number 0 to 255; anything else lights no bit.
std::int32_t LampBits(double slot0) {
    const double rounded = RoundHalfEven(slot0);
    if (!(rounded >= std::numeric_limits<std::int32_t>::min() &&
          rounded <= std::numeric_limits<std::int32_t>::max())) {
        return 0;
    }
    return static_cast<std::int32_t>(rounded);
}

}  // namespace

BeaconProfile::BeaconProfile() : layout_(MakeBeaconLayout()) {
    for (const BeaconFieldRow& row : BeaconFieldTable()) {
        FieldSpec field;
        field.slot = row.slot;
        field.caption = row.caption;
        field.unit = row.unit;
        field.format = row.format;
        field.x = row.x;
        field.y = row.y;
        field.unitRect = row.unitRect;
        field.holdsField = row.holdsField;
        field.edgeValues = EdgeValues(row);
        catalogue_.push_back(std::move(field));
    }
}

TableSet BeaconProfile::MakeTables() const {
    TableSet tables;
    tables.emplace_back(std::string(kBeaconTableName), kBeaconSlotCount, BeaconRecordDecoder());
    return tables;
}

bool BeaconProfile::Recognises(const FrameContext& context) const {
    const FrameBytes& frame = context.FrameBuffer;
    return context.PduLength == kBeaconFrameLength && frame[4] == kBeaconSignature0 &&
           frame[5] == kBeaconSignature1;
}

bool BeaconProfile::OnFrame(const FrameContext& context, TableSet& tables,
                            FrameLogSink* frameLog) const {
    const FrameBytes& frame = context.FrameBuffer;
    if (!Recognises(context) || tables.size() <= kBeaconTable) {
        return false;
    }
    RecordTable& table = tables[kBeaconTable];
    const std::int32_t n = table.AppendRecord();
    WriteFrameLogLine(frameLog, context);
    table.SetRxTimeLine(n, context.RxTimeLine);
    char satTime[kSatTimeTextRoom];
    table.SetSatTime(n, std::string_view(satTime, SatTime(frame, satTime)));
    // The record keeps the frame's bytes; its values are decoded from them when read.
    table.KeepFrame(n, frame);
    return true;
}

void BeaconProfile::InitCells(WindowState& state) const {
    TelemetryProfile::InitCells(state);
    for (FieldCell& cell : state.Cells) {
        cell.UnitText.clear();
    }
    state.Lamps.assign(layout_.lamps.size(), LampState{});
}

void BeaconProfile::WriteCaptions(WindowState& state) const {
    for (const BeaconFieldRow& row : BeaconFieldTable()) {
        if (!state.HasCell(row.slot)) {
            continue;
        }
        FieldCell& cell = state.Cells[static_cast<std::size_t>(row.slot)];
        if (!row.caption.empty()) {
            cell.Caption = row.caption;
        }
        if (!row.unit.empty()) {
            cell.UnitText = row.unit;
        }
    }
}

void BeaconProfile::ShowRecord(WindowState& state, const TableSet& tables,
                               std::int32_t position) const {
    const RecordTable* table = tables.size() > kBeaconTable ? &tables[kBeaconTable] : nullptr;
    const bool present = table != nullptr && position >= 1 && position <= table->Count();
    for (const BeaconFieldRow& row : BeaconFieldTable()) {
        if (row.slot >= kBeaconSlotCount || !state.HasCell(row.slot)) {
            continue;  // cells 57 and 61 are never written
        }
        std::string& text = state.Cells[static_cast<std::size_t>(row.slot)].ValueText;
        text.clear();
        if (present) {
            AppendValue(text, table->Value(position, row.slot), row.format, state.DecimalSeparator);
        }
    }
    const std::int32_t bits = present ? LampBits(table->Value(position, 0)) : 0;
    for (std::size_t i = 0; i < layout_.lamps.size() && i < state.Lamps.size(); ++i) {
        Rgb& color = state.Lamps[i].color;
        if (!present) {
            color = kLampGrey;
        } else {
            color = (bits & layout_.lamps[i].bit) != 0 ? kLampGreen : kLampRed;
        }
    }
    state.RxTimeText = present ? std::string(table->RxTimeLine(position)) : std::string();
    state.SatTimeText = present ? std::string(table->SatTime(position)) : std::string();
    state.GroupTitle = kGroupTitle;
}

std::optional<std::int32_t> BeaconProfile::CounterTotal(const TableSet& tables,
                                                        int /*slot*/) const {
    if (tables.size() <= kBeaconTable) {
        return std::nullopt;
    }
    return tables[kBeaconTable].Count();
}

std::optional<ChartSourceInfo> BeaconProfile::ChartSource(int /*slot*/) const {
    return ChartSourceInfo{kBeaconTable, LabelSource::RxTimeLine, true};
}

std::string BeaconProfile::ReportTitle() const {
    return "Orvanta OBC A Realtime Telemetry Decoder   by Nortavel";
}

}  // namespace orvanta
