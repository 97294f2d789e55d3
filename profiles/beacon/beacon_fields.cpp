/*
 * Decodes beacon frames from one table, kRows. For each cell the table gives a slot, a read width
 * and offset in the 80-byte frame, up to two conversion steps, and the caption and position of the
 * cell. A compile-time check holds the table to slot order and keeps every read inside the frame.
 * Raw numbers come from ReadRaw (a checked read from FrameBytes) or ReadInside (fixed offsets into
 * raw bytes), and Convert applies the steps to them. Short output spans are decoded row by row or
 * slot by slot. Full spans take rows expanded at compile time, and BeaconRecordDecoder offers the
 * same decoding through RecordDecoder.
 */
#include "profiles/beacon/beacon_fields.h"

#include <array>
#include <iterator>
#include <limits>
#include <utility>

namespace orvanta {

namespace {

using enum FieldRead;
using enum DisplayFormat;

// Option button columns of the grid.
constexpr int kC1 = 120, kC2 = 3600, kC3 = 7080;

// A value stored as read.
constexpr ConversionStep kAsRead{};

// clang-format off
constexpr BeaconFieldRow kRows[] = {
    // slot read offset steps                                 caption               unit   format       x      y
    {0,  Byte, 6,  {kAsRead},                                 "COM Payload Mode",   "",    HexPrefixed, kC1,   480},
    {1,  Byte, 7,  {kAsRead},                                 "COM TX Mode",        "",    HexPrefixed, kC2,   480},
    {2,  Byte, 8,  {Times(16), DividedBy(2.5)},               "COM Batt Cur TX",    "mA",  Fixed2,      kC3,   480},
    {3,  Byte, 9,  {kAsRead},                                 "COM T PA",           "",    Plain,       kC1,   720},
    {4,  Byte, 10, {kAsRead},                                 "COM ADF7021 ID",     "",    Plain,       kC2,   720},
    {5,  U32,  11, {kAsRead},                                 "COM N TC",           "",    Plain,       kC3,   720},
    {6,  Byte, 15, {Times(-1)},                               "COM RSSI FM TC",     "",    Plain,       kC1,   960},
    {7,  Byte, 16, {Times(20)},                               "EPS Bat Volt",       "mV",  Plain,       kC1,   1320},
    {8,  S8,   17, {Times(25)},                               "EPS Bat Curr",       "mA",  Plain,       kC2,   1320},
    {9,  Byte, 18, {Times(10)},                               "EPS 5V Curr",        "mA",  Plain,       kC1,   1560},
    {10, Byte, 19, {Times(10)},                               "EPS 3.3V Curr",      "mA",  Plain,       kC2,   1560},
    {11, S16,  20, {DividedBy(16)},                           "EPS Temp",           "C",   Fixed2,      kC3,   1560},
    {12, S16,  22, {DividedBy(16)},                           "EPS Bat Temp",       "C",   Fixed2,      kC1,   1800},
    {13, S16,  26, {DividedBy(16384)},                        "ADCS Quart #1",      "",    Fixed3,      kC1,   2160},
    {14, S16,  28, {DividedBy(16384)},                        "ADCS Quart #2",      "",    Fixed3,      kC2,   2160},
    {15, S16,  30, {DividedBy(16384)},                        "ADCS Quart #3",      "",    Fixed3,      kC3,   2160},
    {16, S16,  32, {DividedBy(32768), TimesFraction(57.2958)}, "ADCS Ang X",        "",    Fixed3,      kC1,   2400,
         true, TwipRect{14400, 3360, kUnitWidth, kUnitHeight}},
    {17, S16,  34, {DividedBy(32768), TimesFraction(57.2958)}, "ADCS Ang Y",        "",    Fixed3,      kC2,   2400},
    {18, S16,  36, {DividedBy(32768), TimesFraction(57.2958)}, "ADCS Ang Z",        "",    Fixed3,      kC3,   2400},
    {19, S16,  38, {kAsRead},                                 "ADCS Mode",          "",    HexPrefixed, kC2,   1800},
    {20, S16,  40, {DividedBy(180)},                          "GPS Longitude",      "deg", Fixed3,      kC1,   2640},
    {21, S16,  42, {DividedBy(360)},                          "GPS Latitude",       "deg", Fixed3,      kC2,   2640},
    {22, U16,  44, {Times(20), DividedBy(1000)},              "GPS Altitude",       "km",  Fixed3,      kC3,   2640},
    {23, Byte, 51, {kAsRead},                                 "GPS Power Stat",     "",    Plain,       kC3,   1800},
    {24, Byte, 52, {kAsRead},                                 "OBC Low Batt",       "",    Plain,       kC3,   1320},
    // Cells beyond the window's right edge; no frame fills them.
    {25, None, 0,  {kAsRead},                                 "",                   "",    Plain,       11760, 7200},
    {26, None, 0,  {kAsRead},                                 "",                   "",    Plain,       11520, 2640},
    {27, None, 0,  {kAsRead},                                 "",                   "",    Plain,       11760, 7680},
    {28, None, 0,  {kAsRead},                                 "",                   "",    Plain,       11760, 7440},
    {29, None, 0,  {kAsRead},                                 "",                   "",    Plain,       11520, 2880},
    {30, None, 0,  {kAsRead},                                 "",                   "",    Plain,       11760, 7920},
    {31, Byte, 61, {kAsRead},                                 "INMS Enable Stat",   "",    TrueFalse,   kC1,   3000},
    {32, Byte, 62, {kAsRead},                                 "INMS Power On",      "",    Plain,       kC2,   3000},
    {33, Byte, 63, {kAsRead},                                 "INMS cur Script",    "",    Plain,       kC1,   3240},
    {34, Byte, 64, {kAsRead},                                 "INMS Cur Seq",       "",    Plain,       kC2,   3240},
    {35, Byte, 65, {kAsRead},                                 "INMS Scr Finish",    "",    TrueFalse,   kC3,   3000},
    {36, Byte, 66, {kAsRead},                                 "INMS Scr Storage",   "",    TrueFalse,   kC1,   3480},
    {37, Byte, 67, {kAsRead},                                 "INMS Scr CRC",       "",    TrueFalse,   kC3,   3240},
    // Placeholder cells without a field, off the window as well.
    {57, None, 0,  {kAsRead},                                 "",                   "",    Plain,       11760, 8160, false},
    {61, None, 0,  {kAsRead},                                 "",                   "",    Plain,       11520, 3840, false},
};
// clang-format on

constexpr std::int32_t Width(FieldRead read) {
    // Gives the number of frame bytes a read takes. None takes no bytes, so a row without a read
    // never widens kFieldBytes or fails the frame-length test.
    switch (read) {
        case None:
            return 0;
        case Byte:
        case S8:
            return 1;
        case S16:
        case U16:
            return 2;
        case U32:
            return 4;
    }
    // Reached only for a value outside the listed enumerators.
    return 0;
}

// Slots 0 to 37 come first and in order, the placeholders after them; frame fields lie
// inside the 80-byte frame; no integer product follows a double step.
constexpr bool TableIsWellFormed() {
    // index counts rows, so the first 38 rows must carry slots 0 to 37 exactly. previous keeps all
    // slots strictly rising, so placeholders 57 and 61 can only come after them and no slot
    // repeats.
    int index = 0;
    int previous = -1;
    for (const BeaconFieldRow& row : kRows) {
        // Example: if rows 3 and 4 are swapped, index 3 meets slot 4 and the check fails.
        if (row.slot <= previous || (index < kBeaconSlotCount && row.slot != index)) {
            return false;
        }
        previous = row.slot;
        ++index;
        // A reading row may not sit in a placeholder slot of 38 or more. A U32 at offset 78 would
        // end at byte 82, past 80, and be rejected.
        if (row.read != None && (row.slot >= kBeaconSlotCount || row.offset < 0 ||
                                 row.offset + Width(row.read) > kBeaconFrameLength)) {
            return false;
        }
        // real turns true after the first DividedBy or TimesFraction. A Times after that point is
        // rejected, so every Times in the table runs on the exact integer in Convert.
        bool real = false;
        for (const ConversionStep& step : row.steps) {
            if (step.kind == ConversionStep::Kind::Times && real) {
                return false;
            }
            real = real || step.kind == ConversionStep::Kind::DividedBy ||
                   step.kind == ConversionStep::Kind::TimesFraction;
        }
    }
    // A table with fewer than 38 rows fails here even when every row it has is valid.
    return index >= kBeaconSlotCount;
}
// Any edit to kRows that breaks these rules stops the build.
static_assert(TableIsWellFormed());

// Widens the result of the checked reader that matches the read kind to int64. It is empty for
// None or whenever that reader gives nothing.
std::optional<std::int64_t> ReadRaw(FieldRead read, const FrameBytes& frame, std::int32_t at) {
    switch (read) {
        case None:
            return std::nullopt;
        case Byte:
            if (const auto v = ReadByte(frame, at)) {
                return *v;
            }
            return std::nullopt;
        case S8:
            if (const auto v = ReadS8(frame, at)) {
                return *v;
            }
            return std::nullopt;
        case S16:
            if (const auto v = ReadS16(frame, at)) {
                return *v;
            }
            return std::nullopt;
        case U16:
            if (const auto v = ReadU16(frame, at)) {
                return *v;
            }
            return std::nullopt;
        case U32:
            if (const auto v = ReadU32(frame, at)) {
                return *v;
            }
            return std::nullopt;
    }
    return std::nullopt;
}

// Integer products keep the width of the read's result: 16 bits for a byte, ReadS8 and
// ReadS16, 32 bits for ReadU16. ReadU32 keeps its whole unsigned range.
bool FitsWidth(FieldRead read, std::int64_t value) {
    // Example: Byte 255 times 20 gives 5100, which fits. S8 -128 times 25 gives -3200, which fits.
    // Byte 255 times 200 gives 51000, which is over 32767 and fails. None and U32 products are not
    // checked.
    switch (read) {
        case Byte:
        case S8:
        case S16:
            return value >= std::numeric_limits<std::int16_t>::min() &&
                   value <= std::numeric_limits<std::int16_t>::max();
        case U16:
            return value >= std::numeric_limits<std::int32_t>::min() &&
                   value <= std::numeric_limits<std::int32_t>::max();
        case None:
        case U32:
            break;
    }
    return true;
}

// The conversion steps of a row applied to its raw number.
inline std::optional<double> Convert(const BeaconFieldRow& row, std::int64_t whole) {
    // real stays empty while only Times steps have run. The first DividedBy or TimesFraction moves
    // the value into double.
    std::optional<double> real;
    for (const ConversionStep& step : row.steps) {
        switch (step.kind) {
            case ConversionStep::Kind::None:
                break;
            case ConversionStep::Kind::Times:
                if (real) {
                    *real *= step.operand;
                } else {
                    // operand holds an int32 factor stored as double, so casting it back is exact.
                    // Example for row 2: raw 200 times 16 gives 3200, then divided by 2.5 gives
                    // 1280.0.
                    whole *= static_cast<std::int64_t>(step.operand);
                    if (!FitsWidth(row.read, whole)) {
                        // An integer product that leaves the width drops the whole field.
                        // DecodeField then returns empty, DecodeRow leaves the slot alone, and
                        // DecodeOne gives 0.
                        return std::nullopt;
                    }
                }
                break;
            case ConversionStep::Kind::DividedBy:
                // Example for row 16: raw 16384 divided by 32768 gives 0.5, then times 57.2958
                // gives 28.6479.
                real = (real ? *real : static_cast<double>(whole)) / step.operand;
                break;
            case ConversionStep::Kind::TimesFraction:
                real = (real ? *real : static_cast<double>(whole)) * step.operand;
                break;
        }
    }
    // When only Times or empty steps ran, the exact integer comes back as a double. Example: row 7
    // with raw 200 gives 4000.
    return real ? *real : static_cast<double>(whole);
}

// The raw number of a field known to lie inside the frame bytes.
template <FieldRead kRead>
std::int64_t ReadInside(const std::uint8_t* frame, std::int32_t at) {
    // b widens each byte to uint32 before any shift. A plain byte would promote to int, and 255 <<
    // 24 would overflow it.
    const auto b = [&](std::int32_t i) -> std::uint32_t { return frame[at + i]; };
    if constexpr (kRead == Byte) {
        return b(0);
    } else if constexpr (kRead == S8) {
        return static_cast<std::int8_t>(b(0));
    } else if constexpr (kRead == S16) {
        // Bytes are little-endian: 0x34 then 0x12 give 0x1234. Casting through uint16 to int16
        // turns 0xFFFF into -1.
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(b(0) | b(1) << 8));
    } else if constexpr (kRead == U16) {
        return b(0) | b(1) << 8;
    } else {
        static_assert(kRead == U32);
        // The result can reach 4294967295, which an int64 holds without loss.
        return b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24;
    }
}

// Only rows with a read and a slot below 38 write a value. None rows and the placeholders 57 and
// 61 write nothing.
constexpr bool FillsSlot(const BeaconFieldRow& row) {
    return row.read != None && row.slot < kBeaconSlotCount;
}

// The first bytes of the frame buffer, which hold every field of the record.
constexpr std::size_t kFieldBytes = [] {
    // Finds one past the last byte any filling row reads. Row 37 reads one byte at offset 67, so
    // the result is 68.
    std::int32_t end = 0;
    for (const BeaconFieldRow& row : kRows) {
        if (FillsSlot(row) && row.offset + Width(row.read) > end) {
            end = row.offset + Width(row.read);
        }
    }
    return static_cast<std::size_t>(end);
}();
// TableIsWellFormed keeps every field inside the 80-byte frame, so no read can fail.
static_assert(kFieldBytes <= static_cast<std::size_t>(kBeaconFrameLength));

// Row kIndex from the frame bytes; 0 when its conversion leaves the width of its read.
template <std::size_t kIndex>
double DecodeOne(const std::uint8_t* frame) {
    // The offset and read kind are template constants, so ReadInside compiles to fixed byte
    // accesses. The caller must pass at least kFieldBytes bytes.
    constexpr const BeaconFieldRow& row = kRows[kIndex];
    static_assert(FillsSlot(row));
    const std::optional<double> value = Convert(row, ReadInside<row.read>(frame, row.offset));
    // Gives 0 on failure because a slot decoder must return a number. This matches the zeroed
    // values DecodeAll expects.
    return value ? *value : 0.0;
}

// Unlike DecodeOne, this leaves the slot untouched when Convert fails, which is what
// DecodeBeaconFrame promises for empty fields.
template <std::size_t kIndex>
void DecodeRow(const std::uint8_t* frame, double* values) {
    constexpr const BeaconFieldRow& row = kRows[kIndex];
    if constexpr (FillsSlot(row)) {
        if (const std::optional<double> value =
                Convert(row, ReadInside<row.read>(frame, row.offset))) {
            values[row.slot] = *value;
        }
    }
}

// The comma fold runs DecodeRow once per row, in table order.
template <std::size_t... kIndex>
void DecodeRows(const std::uint8_t* frame, double* values, std::index_sequence<kIndex...>) {
    (DecodeRow<kIndex>(frame, values), ...);
}

using SlotDecoder = double (*)(const std::uint8_t* frame);

template <std::size_t kIndex>
constexpr void AddSlotDecoder(std::array<SlotDecoder, kBeaconSlotCount>& decoders) {
    // None rows add nothing, so slots 25 to 30 keep a null decoder.
    if constexpr (FillsSlot(kRows[kIndex])) {
        decoders[static_cast<std::size_t>(kRows[kIndex].slot)] = &DecodeOne<kIndex>;
    }
}

template <std::size_t... kIndex>
constexpr std::array<SlotDecoder, kBeaconSlotCount> MakeSlotDecoders(
    std::index_sequence<kIndex...>) {
    // The braces value-initialize every pointer to null before the fold fills the reading slots.
    std::array<SlotDecoder, kBeaconSlotCount> decoders{};
    (AddSlotDecoder<kIndex>(decoders), ...);
    return decoders;
}

// One decoding function per slot; null for a slot no field fills.
constexpr std::array<SlotDecoder, kBeaconSlotCount> kSlotDecoders =
    MakeSlotDecoders(std::make_index_sequence<std::size(kRows)>());

class BeaconDecoder final : public RecordDecoder {
  public:
    // Returns 68, the number of leading frame bytes the caller must pass as raw.
    std::size_t RawBytes() const override { return kFieldBytes; }
    // `values` are all 0 on entry, so a slot whose conversion fails may be written as 0.
    void DecodeAll(const std::uint8_t* raw, std::span<double> values) const override {
        // For a span shorter than 38, only the slots that fit are decoded, each through its own
        // function pointer. A failed conversion writes 0, the same as the value already there.
        if (values.size() < static_cast<std::size_t>(kBeaconSlotCount)) {
            for (std::size_t slot = 0; slot < values.size(); ++slot) {
                if (const SlotDecoder decoder = kSlotDecoders[slot]; decoder != nullptr) {
                    values[slot] = decoder(raw);
                }
            }
            return;
        }
        // For a full span, every row is unrolled. A failed conversion leaves its slot at the 0 it
        // held on entry.
        DecodeRows(raw, values.data(), std::make_index_sequence<std::size(kRows)>());
    }
    double DecodeSlot(const std::uint8_t* raw, int slot) const override {
        // Slots outside 0 to 37, including placeholders 57 and 61, read as 0.
        if (slot < 0 || slot >= kBeaconSlotCount) {
            return 0;
        }
        const SlotDecoder decoder = kSlotDecoders[static_cast<std::size_t>(slot)];
        return decoder != nullptr ? decoder(raw) : 0.0;
    }
};

}  // namespace

// Returns a view of the static table, with rows in slot order and the placeholders last.
std::span<const BeaconFieldRow> BeaconFieldTable() {
    return kRows;
}

// Takes the checked path through ReadRaw, so a read outside the frame gives empty instead of a
// number.
std::optional<double> DecodeField(const BeaconFieldRow& row, const FrameBytes& frame) {
    const std::optional<std::int64_t> raw = ReadRaw(row.read, frame, row.offset);
    if (!raw) {
        return std::nullopt;
    }
    return Convert(row, *raw);
}

// low and high are the raw range of the read: 0 to 255 for Byte, -128 to 127 for S8, -32768 to
// 32767 for S16, 0 to 65535 for U16, and 0 to 4294967295 for U32.
std::vector<double> EdgeValues(const BeaconFieldRow& row) {
    std::int64_t low = 0;
    std::int64_t high = 0;
    switch (row.read) {
        case None:
            return {};
        case Byte:
            high = std::numeric_limits<std::uint8_t>::max();
            break;
        case S8:
            low = std::numeric_limits<std::int8_t>::min();
            high = std::numeric_limits<std::int8_t>::max();
            break;
        case S16:
            low = std::numeric_limits<std::int16_t>::min();
            high = std::numeric_limits<std::int16_t>::max();
            break;
        case U16:
            high = std::numeric_limits<std::uint16_t>::max();
            break;
        case U32:
            high = std::numeric_limits<std::uint32_t>::max();
            break;
    }
    std::vector<double> values;
    // Example for row 2: raw 0, 1, 254 and 255 give 0, 6.4, 1625.6 and 1632. A raw whose product
    // leaves the width is dropped, so the list can hold fewer than four values.
    for (const std::int64_t raw : {low, low + 1, high - 1, high}) {
        if (const std::optional<double> value = Convert(row, raw)) {
            values.push_back(*value);
        }
    }
    return values;
}

void DecodeBeaconFrame(const FrameBytes& frame, std::span<double> values) {
    // For a span shorter than 38, rows go one by one through DecodeField. Slots past the end are
    // skipped, and a failed field keeps its old value.
    if (values.size() < static_cast<std::size_t>(kBeaconSlotCount)) {
        for (const BeaconFieldRow& row : kRows) {
            if (row.read == None || static_cast<std::size_t>(row.slot) >= values.size()) {
                continue;
            }
            if (const std::optional<double> value = DecodeField(row, frame)) {
                values[static_cast<std::size_t>(row.slot)] = *value;
            }
        }
        return;
    }
    // For a full span, rows are read at their fixed offsets from frame.data(). These are the same
    // bytes DecodeField reads, and failed fields keep their old values.
    DecodeRows(frame.data(), values.data(), std::make_index_sequence<std::size(kRows)>());
}

// A function-local static, built on the first call. Every later call returns the same object.
const RecordDecoder& BeaconRecordDecoder() {
    static const BeaconDecoder decoder;
    return decoder;
}

}  // namespace orvanta
