// The beacon frame as a table: one row per field cell with where its value stands in the
// frame, how it is read and converted, and how its cell shows it. The decoder, the field
// catalogue and the captions all run off this one table.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/byte_codecs.h"
#include "core/record_table.h"
#include "core/value_format.h"
#include "core/window_state.h"

namespace orvanta {

// How a slot's raw number is taken from the frame. None: no frame fills the slot.
enum class FieldRead : std::uint8_t { None, Byte, S8, S16, U16, U32 };

// One conversion step. Integer products come first and stay exact whole numbers (within the
// width of the read's result); divisions and fractional products follow in double
// precision, left to right.
struct ConversionStep {
    enum class Kind : std::uint8_t { None, Times, DividedBy, TimesFraction };
    Kind kind = Kind::None;
    double operand = 0;
};

constexpr ConversionStep Times(std::int32_t factor) {
    return {ConversionStep::Kind::Times, static_cast<double>(factor)};
}
constexpr ConversionStep DividedBy(double divisor) {
    return {ConversionStep::Kind::DividedBy, divisor};
}
constexpr ConversionStep TimesFraction(double factor) {
    return {ConversionStep::Kind::TimesFraction, factor};
}

struct BeaconFieldRow {
    int slot = 0;
    FieldRead read = FieldRead::None;
    std::int32_t offset = 0;
    std::array<ConversionStep, 2> steps{};
    std::string_view caption;  // empty: the option button keeps "Option1"
    std::string_view unit;     // written by WriteCaptions; empty: none
    DisplayFormat format = DisplayFormat::Plain;
    int x = 0, y = 0;  // option button, twips
    bool holdsField = true;
    std::optional<TwipRect> unitRect{};  // when the unit label stands apart from its cell
};

inline constexpr int kBeaconSlotCount = 38;  // slots 0 to 37 of a record
inline constexpr std::int16_t kBeaconFrameLength = 80;
inline constexpr std::uint8_t kBeaconSignature0 = 0xAA;  // byte 4
inline constexpr std::uint8_t kBeaconSignature1 = 0xA1;  // byte 5

// Every cell of the beacon grid in slot order: slots 0 to 37, then the placeholder cells 57
// and 61, which hold no field.
std::span<const BeaconFieldRow> BeaconFieldTable();

// Reads and converts one slot from the frame. Empty when the row has no read, the read
// fails, or an integer product leaves the width of the read's result.
std::optional<double> DecodeField(const BeaconFieldRow& row, const FrameBytes& frame);

// The row's values at both ends of its raw range (the extremes and their neighbours),
// converted as DecodeField does; empty for a row without a read.
std::vector<double> EdgeValues(const BeaconFieldRow& row);

// Decodes every slot of a beacon frame into `values`, the same as DecodeField row by row; a
// slot DecodeField leaves empty keeps what it held, and slots beyond the end of `values` are
// left out. The rows are expanded at compile time.
void DecodeBeaconFrame(const FrameBytes& frame, std::span<double> values);

// Reads the values of a beacon record from the first RawBytes() bytes of its frame, as
// DecodeBeaconFrame does (a slot DecodeField leaves empty reads 0).
const RecordDecoder& BeaconRecordDecoder();

}  // namespace orvanta
