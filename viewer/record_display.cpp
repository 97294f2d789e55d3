/*
 * Fills the WindowState that the main window draws from, using a TelemetryProfile and the decoded
 * record tables. InitCells sizes the cell list to the highest catalogue slot and marks which slots
 * exist. WriteCaptions then lays captions and units over those cells. ShowRecord writes the value
 * texts, receive and satellite times, lamp colours and group title for one record position.
 * InitCells must run first, because the other two write only to slots for which HasCell holds.
 */
#include "viewer/record_display.h"

#include <cstddef>
#include <limits>
#include <span>
#include <string>

#include "core/value_format.h"

namespace orvanta {

namespace {

// A whole number 0 to 255 in the lamp slot; anything else lights no bit.
std::int32_t LampBits(double value) {
    // A NaN fails both comparisons and gives 0, as does a value outside the int32 range, which
    // keeps the cast below defined.
    const double rounded = RoundHalfEven(value);
    if (!(rounded >= std::numeric_limits<std::int32_t>::min() &&
          rounded <= std::numeric_limits<std::int32_t>::max())) {
        return 0;
    }
    return static_cast<std::int32_t>(rounded);
}

}  // namespace

void InitCells(const TelemetryProfile& profile, WindowState& state) {
    // Cells are indexed by slot, so the vector spans slot 0 to the highest catalogue slot; slots
    // in between that no field uses keep a default FieldCell and are not marked here.
    state.cells.assign(static_cast<std::size_t>(HighestFieldSlot(profile.Catalogue())) + 1,
                       FieldCell{});
    for (const FieldSpec& field : profile.Catalogue()) {
        FieldCell& cell = state.cells[static_cast<std::size_t>(field.slot)];
        cell.exists = true;
        // When the program shows units with its captions, the unit is left for WriteCaptions
        // instead.
        if (!profile.Program().unitsWithCaptions) {
            cell.unitText = field.unit;
        }
    }
    state.lamps.assign(profile.Layout().lamps.size(), LampState{});
}

void WriteCaptions(const TelemetryProfile& profile, WindowState& state) {
    for (const FieldSpec& field : profile.Catalogue()) {
        if (!state.HasCell(field.slot)) {
            continue;
        }
        FieldCell& cell = state.cells[static_cast<std::size_t>(field.slot)];
        // An empty caption leaves the text already in the cell in place.
        if (!field.caption.empty()) {
            cell.caption = field.caption;
        }
        if (profile.Program().unitsWithCaptions && !field.unit.empty()) {
            cell.unitText = field.unit;
        }
    }
}

void ShowRecord(const TelemetryProfile& profile, WindowState& state, const TableSet& tables,
                std::int32_t position) {
    const std::span<const FrameKind> kinds = profile.Kinds();
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        const FrameKind& kind = kinds[k];
        const RecordTable* table = k < tables.size() ? &tables[k] : nullptr;
        // Positions are 1-based: position 0, a position past the table's Count, or a kind with no
        // table leaves that kind's cells empty.
        const bool filled = table != nullptr && position >= 1 && position <= table->Count();
        for (const FieldRow& row : kind.rows) {
            if (!kind.HoldsSlot(row.slot) || !state.HasCell(row.slot)) {
                continue;  // cells outside the records are never written
            }
            std::string& text = state.cells[static_cast<std::size_t>(row.slot)].valueText;
            // The text is cleared first because AppendValue adds to the string.
            text.clear();
            if (filled) {
                AppendValue(text, table->Value(position, row.slot), row.format,
                            state.decimalSeparator);
            }
        }
    }
    // The navigator follows the first kind's count, so the texts are its record's.
    const RecordTable* first = !kinds.empty() && !tables.empty() ? &tables[0] : nullptr;
    const bool present = first != nullptr && position >= 1 && position <= first->Count();
    if (present) {
        state.rxTimeText = first->RxTimeLine(position);
    } else {
        state.rxTimeText.clear();
    }
    // When the first kind has no satellite time, satTimeText keeps its earlier text.
    if (!kinds.empty() && kinds[0].satTime != nullptr) {
        state.satTimeText = present ? std::string(first->SatTime(position)) : std::string();
    }
    if (!profile.Layout().lamps.empty()) {
        // The lamp slot is read only when it lies within the first table's slots; otherwise bits
        // is 0 and every lamp of a present record turns red.
        const std::int32_t bits = present && profile.Layout().lampSlot < first->SlotCount()
                                      ? LampBits(first->Value(position, profile.Layout().lampSlot))
                                      : 0;
        for (std::size_t i = 0; i < profile.Layout().lamps.size() && i < state.lamps.size(); ++i) {
            Rgb& color = state.lamps[i].color;
            if (!present) {
                color = kLampGrey;
            } else {
                // For example, with bits 5, lamps with masks 1 and 4 turn green and one with mask
                // 2 turns red.
                color = (bits & profile.Layout().lamps[i].bit) != 0 ? kLampGreen : kLampRed;
            }
        }
    }
    // Only programs that show the group title with the record take the first kind's title here;
    // others set it when a field is selected.
    if (profile.Program().groupTitle == GroupTitleShown::WithRecord && !kinds.empty()) {
        state.groupTitle = kinds[0].groupTitle;
    }
}

}  // namespace orvanta
