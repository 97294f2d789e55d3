/*
 * Ties a profile's frame kinds to record tables. MakeTables builds one table per kind in kind
 * order, so table k belongs to kind k, and OnFrame appends each frame to the table of the first
 * kind that matches it. The field catalogue built in the constructor feeds Captions and
 * ShowValues, which fill the window's cells. ProfileFrameHandler counts every frame it is handed
 * and asks sibling profiles about frames this profile does not decode.
 */
#include "core/telemetry_profile.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "core/value_format.h"

namespace orvanta {

void WriteFrameLogLine(FrameLogSink* sink, const FrameContext& context) {
    if (sink == nullptr) {
        return;
    }
    // A line is the PDU length, " | ", the frame's hex text and CRLF. The reserve allows three
    // characters per PDU byte and treats a negative length as 0.
    std::string line = std::to_string(context.PduLength);
    line.reserve(line.size() + 5 +
                 static_cast<std::size_t>(std::max<int>(context.PduLength, 0)) * 3);
    line.append(" | ");
    context.AppendFrameHexText(line);
    line.append("\r\n");
    sink->AppendLine(line);
}

namespace {

const FieldPlace* FindPlace(std::span<const FieldPlace> places, int slot) {
    for (const FieldPlace& place : places) {
        if (place.slot == slot) {
            return &place;
        }
    }
    return nullptr;
}

}  // namespace

int HighestFieldSlot(const std::vector<FieldSpec>& catalogue) {
    // The search starts at 0, so an empty catalogue still gives Captions one cell.
    int highest = 0;
    for (const FieldSpec& field : catalogue) {
        highest = std::max(highest, field.slot);
    }
    return highest;
}

std::string_view FormatName(DisplayFormat format) {
    switch (format) {
        case DisplayFormat::Plain:
            return "plain";
        case DisplayFormat::Fixed2:
            return "fixed2";
        case DisplayFormat::Fixed3:
            return "fixed3";
        case DisplayFormat::Hex:
            return "hex";
        case DisplayFormat::HexPrefixed:
            return "hex_prefixed";
        case DisplayFormat::TrueFalse:
            return "true_false";
    }
    return {};
}

// A unit of blanks only is no unit.
std::string_view TrimmedUnit(std::string_view unit) {
    return unit.find_first_not_of(' ') == std::string_view::npos ? std::string_view{} : unit;
}

TelemetryProfile::TelemetryProfile(ProgramDescription description, WindowLayout layout)
    : description_(description), layout_(std::move(layout)) {
    for (const FrameKind& kind : Kinds()) {
        // lastSlot_ becomes the highest lastSlot of any kind, and it sets every table's slot
        // count.
        lastSlot_ = std::max(lastSlot_, kind.lastSlot);
        for (const FieldRow& row : kind.rows) {
            FieldSpec field;
            field.slot = row.slot;
            field.caption = row.caption;
            field.unit = row.unit;
            field.format = row.format;
            // A row that the layout does not place keeps FieldSpec's default position.
            if (const FieldPlace* place = FindPlace(layout_.places, row.slot)) {
                field.x = place->x;
                field.y = place->y;
                field.unitRect = place->unitRect;
            }
            field.holdsField = kind.HoldsSlot(row.slot);
            field.edgeValues = EdgeValues(row, kind.products);
            catalogue_.push_back(std::move(field));
        }
    }
}

TableSet TelemetryProfile::MakeTables() const {
    TableSet tables;
    const std::span<const FrameKind> kinds = Kinds();
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        // Each table gets slots 0 to lastSlot_ and the decoder at the same index as its kind. The
        // decoders must outlive the tables.
        tables.emplace_back(std::string(kinds[k].tableName), lastSlot_ + 1,
                            *description_.kinds.decoders[k]);
    }
    return tables;
}

bool TelemetryProfile::Recognises(const FrameContext& context) const {
    return std::ranges::any_of(Kinds(), [&context](const FrameKind& kind) {
        return kind.Matches(context.PduLength, context.FrameBuffer);
    });
}

std::optional<std::size_t> TelemetryProfile::KindOf(const FrameContext& context) const {
    const std::span<const FrameKind> kinds = Kinds();
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        if (kinds[k].Matches(context.PduLength, context.FrameBuffer)) {
            return k;
        }
    }
    return std::nullopt;
}

bool TelemetryProfile::OnFrame(const FrameContext& context, TableSet& tables,
                               FrameLogSink* frameLog) const {
    const std::span<const FrameKind> kinds = Kinds();
    // Only the first matching kind takes the frame. If that kind's index has no table, the loop
    // ends and the frame counts as not handled.
    for (std::size_t k = 0; k < kinds.size() && k < tables.size(); ++k) {
        const FrameKind& kind = kinds[k];
        if (!kind.Matches(context.PduLength, context.FrameBuffer)) {
            continue;
        }
        if (kind.writesFrameLog) {
            WriteFrameLogLine(frameLog, context);
        }
        RecordTable& table = tables[k];
        // The record is appended before its texts and bytes are set, because each setter addresses
        // it by its number n.
        const std::int32_t n = table.AppendRecord();
        table.SetRxTimeLine(n, context.RxTimeLine);
        if (!context.station.empty()) {
            table.SetStation(n, context.station);
        }
        if (kind.satTime != nullptr) {
            char satTime[kSatTimeTextRoom];
            // kind.satTime writes into the stack buffer and returns the length. SetSatTime copies
            // the characters into the table, so the buffer may go out of scope afterwards.
            table.SetSatTime(n,
                             std::string_view(satTime, kind.satTime(context.FrameBuffer, satTime)));
        }
        // The record keeps the frame's bytes; its values are decoded from them when read.
        table.KeepFrame(n, context.FrameBuffer);
        return true;
    }
    return false;
}

FieldTexts TelemetryProfile::Captions(char decimalSeparator) const {
    FieldTexts fields;
    fields.decimalSeparator = decimalSeparator;
    // There is one cell per slot up to the highest, so cells[slot] can be indexed directly. Slots
    // that no field uses stay a default FieldText.
    fields.cells.assign(static_cast<std::size_t>(HighestFieldSlot(catalogue_)) + 1, FieldText{});
    for (const FieldSpec& field : catalogue_) {
        FieldText& cell = fields.cells[static_cast<std::size_t>(field.slot)];
        cell.exists = true;
        // In the first pass every catalogue slot exists. Unless units go with captions, each slot
        // takes the unit of its last field, even an empty one.
        if (!description_.unitsWithCaptions) {
            cell.unit = field.unit;
        }
    }
    for (const FieldSpec& field : catalogue_) {
        FieldText& cell = fields.cells[static_cast<std::size_t>(field.slot)];
        // In the second pass only non-empty captions and units are written. So when several fields
        // share a slot, an empty one never clears an earlier text.
        if (!field.caption.empty()) {
            cell.caption = field.caption;
        }
        if (description_.unitsWithCaptions && !field.unit.empty()) {
            cell.unit = field.unit;
        }
    }
    return fields;
}

void TelemetryProfile::ShowValues(FieldTexts& fields, const TableSet& tables,
                                  std::int32_t position) const {
    const std::span<const FrameKind> kinds = Kinds();
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        const FrameKind& kind = kinds[k];
        const RecordTable* table = k < tables.size() ? &tables[k] : nullptr;
        // A position outside 1 to Count, as on an empty table, leaves every value of the kind
        // empty instead of reading a record that does not exist.
        const bool filled = table != nullptr && position >= 1 && position <= table->Count();
        for (const FieldRow& row : kind.rows) {
            // Slots the kind does not hold, or that have no cell in fields, are left untouched.
            if (!kind.HoldsSlot(row.slot) || fields.Find(row.slot) == nullptr) {
                continue;
            }
            std::string& text = fields.cells[static_cast<std::size_t>(row.slot)].value;
            text.clear();
            if (filled) {
                AppendValue(text, table->Value(position, row.slot), row.format,
                            fields.decimalSeparator);
            }
        }
    }
}

std::optional<std::size_t> TelemetryProfile::KindOfSlot(int slot) const {
    const std::span<const FrameKind> kinds = Kinds();
    // With only one kind, every slot belongs to it, whether it holds the slot or not.
    if (kinds.size() == 1) {
        return 0;
    }
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        if (kinds[k].HoldsSlot(slot)) {
            return k;
        }
    }
    return std::nullopt;
}

std::optional<std::string> TelemetryProfile::GroupTitle(int slot) const {
    const std::span<const FrameKind> kinds = Kinds();
    if (description_.groupTitle != GroupTitleShown::OnSelect || kinds.empty()) {
        return std::nullopt;
    }
    // The kind the slot lies in or after.
    std::size_t chosen = 0;
    // Picks the last kind whose firstSlot is at most slot. For example, first slots 0, 40 and 80
    // give kind 1 for slot 50, and a slot below all of them gives kind 0.
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        if (slot >= kinds[k].firstSlot) {
            chosen = k;
        }
    }
    return std::string(kinds[chosen].groupTitle);
}

std::optional<std::int32_t> TelemetryProfile::CounterTotal(const TableSet& tables, int slot) const {
    const std::optional<std::size_t> kind = KindOfSlot(slot);
    if (!kind || *kind >= tables.size()) {
        return std::nullopt;
    }
    return tables[*kind].Count();
}

std::optional<ChartSourceInfo> TelemetryProfile::ChartSource(int slot) const {
    const std::optional<std::size_t> kind = KindOfSlot(slot);
    if (!kind) {
        return std::nullopt;
    }
    const FrameKind& frameKind = Kinds()[*kind];
    return ChartSourceInfo{*kind, frameKind.chartLabels, frameKind.chartWritesSettings};
}

std::string FieldListText(const TelemetryProfile& profile) {
    std::string text;
    for (const FrameKind& kind : profile.Kinds()) {
        for (const FieldRow& row : kind.rows) {
            if (row.caption.empty()) {
                continue;
            }
            // Writes one tab-separated line per captioned row: kind key, slot, row key, caption,
            // trimmed unit, format name and description. Rows without a caption are left out.
            text.append(kind.key).push_back('\t');
            text.append(std::to_string(row.slot)).push_back('\t');
            text.append(row.key).push_back('\t');
            text.append(row.caption).push_back('\t');
            text.append(TrimmedUnit(row.unit)).push_back('\t');
            text.append(FormatName(row.format)).push_back('\t');
            text.append(row.description).push_back('\n');
        }
    }
    return text;
}

FrameCounts& FrameCounts::operator+=(const FrameCounts& more) {
    handedOn += more.handedOn;
    decoded += more.decoded;
    other += more.other;
    incomplete += more.incomplete;
    foreign += more.foreign;
    // The first non-empty program name is kept, and any later ones are dropped.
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
    // There is nothing to note when every frame was of a known kind and complete.
    if (counts.other == 0 && counts.incomplete == 0) {
        return {};
    }
    return "  (" + std::to_string(counts.other) + " frames of other kinds, " +
           std::to_string(counts.incomplete) + " incomplete)";
}

std::string NoKnownFrameText(const FrameCounts& counts, std::string_view file) {
    std::string text = "no frame of a known kind in this ";
    text.append(file);
    if (counts.foreign > 0 && !counts.foreignProgram.empty()) {
        // The program is named only when it is known; a count of 1 takes "frame", and any other
        // count takes "frames".
        text.append("; it holds ")
            .append(std::to_string(counts.foreign))
            .append(counts.foreign == 1 ? " frame for " : " frames for ")
            .append(counts.foreignProgram);
    }
    return text;
}

void ProfileFrameHandler::OnFrame(const FrameContext& context) {
    if (context.RxTimeLine.empty() && context.RxTime) {
        // A frame with a time but no line: the records, the exports and the archive's identity
        // of the frame all read the line made from the time, as if its source had given it.
        FrameContext withLine = context;
        // Only the copy gets the made line, and the caller's context stays as it was given. The
        // records keep their own copy of the line through SetRxTimeLine.
        withLine.RxTimeLine = RxLineOf(context, madeLine_);
        Handle(withLine);
        return;
    }
    Handle(context);
}

void ProfileFrameHandler::Handle(const FrameContext& context) {
    ++counts_.handedOn;
    // An incomplete frame is still offered to the profile, so it may be counted as both incomplete
    // and decoded.
    if (!context.Complete) {
        ++counts_.incomplete;
    }
    if (profile_.OnFrame(context, tables_, log_)) {
        ++counts_.decoded;
        if (decodedFrames_ != nullptr) {
            // KindOf repeats the match to learn which table took the frame. That table's Count is
            // the new record's number.
            const std::optional<std::size_t> kind = profile_.KindOf(context);
            if (kind && *kind < tables_.size()) {
                decodedFrames_->OnDecodedFrame(context, *kind, tables_[*kind].Count());
            }
        }
        return;
    }
    ++counts_.other;
    if (siblings_ == nullptr) {
        return;
    }
    for (const TelemetryProfile* sibling : *siblings_) {
        // The first sibling that recognises the frame counts it as foreign and ends the search.
        // foreignProgram keeps only the first program named.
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
