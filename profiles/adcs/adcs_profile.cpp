#include "profiles/adcs/adcs_profile.h"
#include "core/version.h"

#include <array>
#include <span>
#include <utility>

#include "profiles/adcs/adcs_frame_table.h"

namespace orvanta {

namespace {

using adcs::FrameKind;
using adcs::SlotRow;

const std::array<const FrameKind*, 2>& Kinds() {
    static const std::array<const FrameKind*, 2> kinds{&adcs::AdcsFrame(), &adcs::OrbitFrame()};
    return kinds;
}

bool Matches(const FrameKind& kind, const FrameContext& context) {
    return context.PduLength == kind.length && context.FrameBuffer[4] == kind.byte4 &&
           context.FrameBuffer[5] == kind.byte5;
}

// Longitudes above 180 degrees come back as 360 minus the value; 180 itself and negative
// values stay.
double FoldLongitude(double longitude) {
    return longitude > 180 ? 360 - longitude : longitude;
}

// Reads the records of one frame kind from their kept frame bytes.
class KindDecoder final : public RecordDecoder {
  public:
    KindDecoder(const FrameKind& kind, bool foldsLongitude)
        : kind_(kind), foldsLongitude_(foldsLongitude) {}

    std::size_t RawBytes() const override { return adcs::FieldBytes(kind_); }

    void DecodeAll(const std::uint8_t* raw, std::span<double> values) const override {
        if (!adcs::ReadSlots(kind_, raw, values)) {
            for (const SlotRow& row : kind_.slots) {
                if (static_cast<std::size_t>(row.slot) < values.size()) {
                    values[static_cast<std::size_t>(row.slot)] = DecodeSlot(raw, row.slot);
                }
            }
            return;
        }
        const auto longitude = static_cast<std::size_t>(AdcsProfile::kLongitudeSlot);
        if (foldsLongitude_ && longitude < values.size()) {
            values[longitude] = FoldLongitude(values[longitude]);
        }
    }

    double DecodeSlot(const std::uint8_t* raw, int slot) const override {
        const adcs::SlotReader reader = adcs::ReaderOf(kind_, slot);
        if (reader == nullptr) {
            return 0;
        }
        const double value = reader(raw);
        return foldsLongitude_ && slot == AdcsProfile::kLongitudeSlot ? FoldLongitude(value)
                                                                      : value;
    }

  private:
    const FrameKind& kind_;
    bool foldsLongitude_;
};

const KindDecoder& AdcsDecoder() {
    static const KindDecoder decoder(adcs::AdcsFrame(), true);
    return decoder;
}
const KindDecoder& OrbitDecoder() {
    static const KindDecoder decoder(adcs::OrbitFrame(), false);
    return decoder;
}

// The satellite clock of an orbit frame: bytes 6 to 11 are year after 2000, month, day,
// hour, minute and second.
// Written to `text`; returns the length.
std::size_t OrbitSatTime(const FrameBytes& frame, char (&text)[kSatTimeTextRoom]) {
    return WriteSatTimeText(text, 2000 + frame[6], frame[7], frame[8], frame[9], frame[10],
                            frame[11]);
}

bool IsAdcsSlot(int slot) {
    return slot >= 0 && slot <= 44;
}
bool IsOrbitSlot(int slot) {
    return slot >= 100 && slot <= 114;
}

}  // namespace

TableSet AdcsProfile::MakeTables() const {
    TableSet tables;
    tables.emplace_back("AdcsTable", kSlotCount, AdcsDecoder());
    tables.emplace_back("OrbitTable", kSlotCount, OrbitDecoder());
    return tables;
}

bool AdcsProfile::Recognises(const FrameContext& context) const {
    return Matches(adcs::AdcsFrame(), context) || Matches(adcs::OrbitFrame(), context);
}

bool AdcsProfile::OnFrame(const FrameContext& context, TableSet& tables,
                          FrameLogSink* frameLog) const {
    const FrameKind& adcsFrame = adcs::AdcsFrame();
    const FrameKind& orbitFrame = adcs::OrbitFrame();
    if (Matches(adcsFrame, context) && adcsFrame.table < tables.size()) {
        RecordTable& table = tables[adcsFrame.table];
        const std::int32_t n = table.AppendRecord();
        table.SetRxTimeLine(n, context.RxTimeLine);
        table.KeepFrame(n, context.FrameBuffer);
        return true;
    }
    if (Matches(orbitFrame, context) && orbitFrame.table < tables.size()) {
        WriteFrameLogLine(frameLog, context);
        RecordTable& table = tables[orbitFrame.table];
        const std::int32_t n = table.AppendRecord();
        char satTime[kSatTimeTextRoom];
        table.SetSatTime(n, std::string_view(satTime, OrbitSatTime(context.FrameBuffer, satTime)));
        table.SetRxTimeLine(n, context.RxTimeLine);
        table.KeepFrame(n, context.FrameBuffer);
        return true;
    }
    return false;
}

const std::vector<FieldSpec>& AdcsProfile::Catalogue() const {
    static const std::vector<FieldSpec> catalogue = [] {
        std::vector<FieldSpec> cells;
        for (const FrameKind* kind : Kinds()) {
            for (const SlotRow& row : kind->slots) {
                FieldSpec field;
                field.slot = row.slot;
                field.caption = row.caption;
                field.unit = row.unit;
                field.format = row.format;
                field.x = row.x;
                field.y = row.y;
                field.edgeValues = adcs::EdgeValues(row);
                cells.push_back(std::move(field));
            }
        }
        return cells;
    }();
    return catalogue;
}

const WindowLayout& AdcsProfile::Layout() const {
    static const WindowLayout layout = [] {
        WindowLayout l;
        l.caption = "Orvanta-1 ADCS Telemetry Decoder (Nortavel)";
        l.clientWidth = 10530;
        l.clientHeight = 9345;
        l.groupTitle = {"Label7", "", {3840, 3840, 2415, 255}, 9.75, true, kTitleBlue};
        l.rxTimeCaption = {"Label4", "RX Time:", {7320, 3840, 735, 255}, 8.25, false, kBlack};
        l.rxTime = {"Label3", "", {8400, 3840, 2055, 255}, 8.25, true, kBlack};
        l.frame1 = {120, 4080, 10335, 4695};
        l.command1 = {120, 8880, 495, 315};
        l.text4 = {720, 8880, 7095, 285};
        l.text2 = {8040, 8880, 1095, 285};
        l.hscroll1 = {9240, 8880, 1215, 375};
        l.aboutVersion = kVersion;
        l.aboutDate = kReleaseDate;
        return l;
    }();
    return layout;
}

void AdcsProfile::WriteCaptions(WindowState& state) const {
    for (const FieldSpec& field : Catalogue()) {
        if (state.HasCell(field.slot)) {
            state.Cells[static_cast<std::size_t>(field.slot)].Caption = field.caption;
        }
    }
}

void AdcsProfile::ShowRecord(WindowState& state, const TableSet& tables,
                             std::int32_t position) const {
    for (const FrameKind* kind : Kinds()) {
        const RecordTable* table = kind->table < tables.size() ? &tables[kind->table] : nullptr;
        const bool filled = table != nullptr && position >= 1 && position <= table->Count();
        for (const SlotRow& row : kind->slots) {
            if (!state.HasCell(row.slot)) {
                continue;
            }
            std::string& text = state.Cells[static_cast<std::size_t>(row.slot)].ValueText;
            text.clear();
            if (filled) {
                AppendValue(text, table->Value(position, row.slot), row.format,
                            state.DecimalSeparator);
            }
        }
    }
    // The navigator follows the ADCS count, so the receive time is the ADCS record's.
    const RecordTable* adcsTable = kAdcsTable < tables.size() ? &tables[kAdcsTable] : nullptr;
    if (adcsTable != nullptr && position >= 1 && position <= adcsTable->Count()) {
        state.RxTimeText = adcsTable->RxTimeLine(position);
    } else {
        state.RxTimeText.clear();
    }
}

std::optional<std::string> AdcsProfile::GroupTitle(int slot) const {
    return slot >= 100 ? "OBC Orbital Parameter" : "OBC ADCS Parameter";
}

std::optional<std::int32_t> AdcsProfile::CounterTotal(const TableSet& tables, int slot) const {
    const std::size_t table = IsAdcsSlot(slot)    ? kAdcsTable
                              : IsOrbitSlot(slot) ? kOrbitTable
                                                  : tables.size();
    if (table >= tables.size()) {
        return std::nullopt;
    }
    return tables[table].Count();
}

std::optional<ChartSourceInfo> AdcsProfile::ChartSource(int slot) const {
    if (IsAdcsSlot(slot)) {
        return ChartSourceInfo{kAdcsTable, LabelSource::RxTimeLine, true};
    }
    if (IsOrbitSlot(slot)) {
        return ChartSourceInfo{kOrbitTable, LabelSource::SatTime, false};
    }
    return std::nullopt;
}

std::string AdcsProfile::ReportTitle() const {
    return "Orvanta-1 OBC Telemetry Decoder   by Nortavel";
}

}  // namespace orvanta
