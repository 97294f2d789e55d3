// Frame kinds as tables. A program states each of its frame kinds as a FrameKind value: its
// length and signature, the table of its rows (one per cell of the field grid, read the way
// an engineer reads a frame layout) and where its record texts come from. Everything else the
// shared parts need (slot ranges, record tables, counters, chart sources, the field list) is
// derived from the kinds, and the decoders of every kind are expanded from its rows at
// compile time into straight-line code.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "core/byte_codecs.h"
#include "core/calibration.h"
#include "core/record_table.h"
#include "core/value_format.h"

namespace orvanta {

// How a row's raw number is taken from the frame (little-endian throughout). None: the row is
// a cell that no frame fills.
enum class ReadAs : std::uint8_t {
    None,
    Byte,      // one unsigned byte
    S8,        // one signed byte
    S16,       // two bytes, signed
    U16,       // two bytes, unsigned
    S32,       // four bytes, signed
    U32,       // four bytes, unsigned
    ModeFlag,  // three bytes b0, b1, b2 as b0 x 4096 + b1 x 16 + b2
    FloatLE,   // a 32-bit float, widened exactly to double
};

constexpr std::int32_t WidthOf(ReadAs read) {
    switch (read) {
        case ReadAs::None:
            return 0;
        case ReadAs::Byte:
        case ReadAs::S8:
            return 1;
        case ReadAs::S16:
        case ReadAs::U16:
            return 2;
        case ReadAs::ModeFlag:
            return 3;
        case ReadAs::S32:
        case ReadAs::U32:
        case ReadAs::FloatLE:
            return 4;
    }
    return 0;
}

// How far whole-number products may grow. Unbounded: 64 bits. ReadWidth: the width of the
// read's result (16 bits for Byte, S8 and S16, 32 bits for U16 and S32, unbounded for U32 and
// ModeFlag); a product beyond it leaves the value empty, and an empty value reads as 0.
enum class ProductRange : std::uint8_t { Unbounded, ReadWidth };

// A value's last touch that no calibration says (a fold of an angle, say).
using ValueHook = double (*)(double value);

struct FieldRow {
    int slot = 0;
    std::int32_t offset = 0;  // first byte of the field in the frame buffer
    ReadAs read = ReadAs::None;
    Calibration calibration{};
    std::string_view caption{};  // empty: not a field; the cell keeps its placeholder caption
    std::string_view unit{};     // the unit label's text; empty: none
    DisplayFormat format = DisplayFormat::Plain;
    std::string_view key{};          // public name in exports; frozen once given
    std::string_view description{};  // one line for the field list
    ValueHook finish = nullptr;      // applied to the calibrated value, when set
};

// Where a chart of the kind's slots takes its row labels from.
enum class LabelSource { RxTimeLine, SatTime };

// Writes the satellite time text of a frame into `text` (kSatTimeTextRoom characters) and
// returns its length.
using SatTimeHook = std::size_t (*)(const FrameBytes& frame, char* text);

struct FrameKind {
    std::string_view name;    // "AdcsFrame"
    std::string_view key;     // "adcs": the kind in the field list, the prefix of clashing keys
    std::int16_t length = 0;  // PduLength
    std::array<std::uint8_t, 2> signature{};  // bytes 4 and 5
    std::span<const FieldRow> rows;           // rows outside [firstSlot, lastSlot] are cells only
    std::string_view tableName;               // the record table it fills
    std::string_view groupTitle;
    int firstSlot = 0, lastSlot = 0;  // the slots of its records
    ProductRange products = ProductRange::Unbounded;
    bool writesFrameLog = false;
    SatTimeHook satTime = nullptr;  // none: its records keep no satellite time
    LabelSource chartLabels = LabelSource::RxTimeLine;
    bool chartWritesSettings = true;

    bool HoldsSlot(int slot) const { return slot >= firstSlot && slot <= lastSlot; }
    bool Matches(std::int16_t pduLength, const FrameBytes& frame) const {
        return pduLength == length && frame[4] == signature[0] && frame[5] == signature[1];
    }
};

// The kinds of a program and the record decoder of each (same order).
struct KindSet {
    std::span<const FrameKind> kinds;
    std::span<const RecordDecoder* const> decoders;
};

// The row of `slot` in a kind's table, or null.
const FieldRow* FindRow(const FrameKind& kind, int slot);

// The whole numbers a read gives, from low to high; none for a float or no read.
struct WholeRange {
    std::int64_t low = 0, high = 0;
};
std::optional<WholeRange> WholeRangeOf(ReadAs read);

// The row's values at both ends of its raw range (the extremes of the read and their
// neighbours, calibrated as the decoder does; a product beyond the range is left out): what
// the widest text of its value box is found from. Empty for a row without a read.
std::vector<double> EdgeValues(const FieldRow& row, ProductRange range);

// Writes `value` into the frame the way `row` reads it back: the calibration undone step by
// step from the last, rounded half away from zero and held to the range of the read (floats
// narrowed to float), then stored little-endian at the row's offset. For making frames, such
// as simulated capture logs; `frame` must hold the row's bytes.
void EncodeField(const FieldRow& row, double value, std::span<std::uint8_t> frame);

namespace frame_table_detail {

using Number = CalibratedNumber;

// The bounds of whole-number products of a read under `range`.
constexpr WholeBounds BoundsOf(ProductRange range, ReadAs read) {
    if (range == ProductRange::Unbounded) {
        return {};
    }
    switch (read) {
        case ReadAs::Byte:
        case ReadAs::S8:
        case ReadAs::S16:
            return {std::numeric_limits<std::int16_t>::min(),
                    std::numeric_limits<std::int16_t>::max()};
        case ReadAs::U16:
        case ReadAs::S32:
            return {std::numeric_limits<std::int32_t>::min(),
                    std::numeric_limits<std::int32_t>::max()};
        default:
            return {};
    }
}

// The calibration of a row applied to its raw number; empty when a product leaves the range.
inline std::optional<double> Calibrate(const FieldRow& row, ProductRange range, Number value) {
    return Apply(row.calibration, value, BoundsOf(range, row.read));
}

// The raw number of a field known to lie inside the frame bytes.
template <ReadAs kRead>
Number ReadInside(const std::uint8_t* frame, std::int32_t at) {
    const auto b = [&](std::int32_t i) -> std::uint32_t { return frame[at + i]; };
    if constexpr (kRead == ReadAs::Byte) {
        return {true, b(0), 0};
    } else if constexpr (kRead == ReadAs::S8) {
        return {true, static_cast<std::int8_t>(b(0)), 0};
    } else if constexpr (kRead == ReadAs::S16) {
        return {true, static_cast<std::int16_t>(static_cast<std::uint16_t>(b(0) | b(1) << 8)), 0};
    } else if constexpr (kRead == ReadAs::U16) {
        return {true, b(0) | b(1) << 8, 0};
    } else if constexpr (kRead == ReadAs::S32) {
        return {true, static_cast<std::int32_t>(b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24), 0};
    } else if constexpr (kRead == ReadAs::U32) {
        return {true, b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24, 0};
    } else if constexpr (kRead == ReadAs::ModeFlag) {
        return {true, std::int64_t{b(0)} * 4096 + std::int64_t{b(1)} * 16 + b(2), 0};
    } else {
        static_assert(kRead == ReadAs::FloatLE);
        const std::uint32_t bits = b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24;
        return {false, 0, static_cast<double>(std::bit_cast<float>(bits))};
    }
}

// Rows that fill a slot of the kind's records.
constexpr bool Fills(const FrameKind& kind, const FieldRow& row) {
    return row.read != ReadAs::None && row.slot >= kind.firstSlot && row.slot <= kind.lastSlot;
}

template <const auto& kKinds, std::size_t kKind>
class TableDecoder final : public RecordDecoder {
    static constexpr const FrameKind& kFrame = kKinds[kKind];
    static constexpr std::size_t kRowCount = kFrame.rows.size();
    static constexpr std::size_t kSlots = static_cast<std::size_t>(kFrame.lastSlot) + 1;

    // Every field lies inside the frame and fills a slot of the kind's records once.
    static constexpr bool WellFormed() {
        std::array<bool, kSlots> seen{};
        for (const FieldRow& row : kFrame.rows) {
            if (!Fills(kFrame, row)) {
                continue;
            }
            if (row.offset < 0 || row.offset + WidthOf(row.read) > kFrame.length ||
                row.offset + WidthOf(row.read) > static_cast<std::int32_t>(kFrameBufferSize) ||
                seen[static_cast<std::size_t>(row.slot)]) {
                return false;
            }
            seen[static_cast<std::size_t>(row.slot)] = true;
        }
        return kFrame.firstSlot >= 0 && kFrame.firstSlot <= kFrame.lastSlot;
    }
    static_assert(WellFormed());

    // The first bytes of the frame buffer, which hold every field of the kind.
    static constexpr std::size_t kFieldBytes = [] {
        std::int32_t end = 0;
        for (const FieldRow& row : kFrame.rows) {
            if (Fills(kFrame, row) && row.offset + WidthOf(row.read) > end) {
                end = row.offset + WidthOf(row.read);
            }
        }
        return static_cast<std::size_t>(end);
    }();

    template <std::size_t kIndex>
    static double One(const std::uint8_t* frame) {
        constexpr const FieldRow& row = kFrame.rows[kIndex];
        const std::optional<double> value =
            Calibrate(row, kFrame.products, ReadInside<row.read>(frame, row.offset));
        if constexpr (row.finish != nullptr) {
            return value ? row.finish(*value) : 0.0;
        } else {
            return value ? *value : 0.0;
        }
    }

    template <std::size_t kIndex>
    static void Row(const std::uint8_t* frame, double* values) {
        if constexpr (Fills(kFrame, kFrame.rows[kIndex])) {
            values[kFrame.rows[kIndex].slot] = One<kIndex>(frame);
        }
    }

    template <std::size_t... kIndex>
    static void Rows(const std::uint8_t* frame, double* values, std::index_sequence<kIndex...>) {
        (Row<kIndex>(frame, values), ...);
    }

    using SlotReader = double (*)(const std::uint8_t* frame);
    static constexpr std::size_t kReaderCount =
        static_cast<std::size_t>(kFrame.lastSlot - kFrame.firstSlot) + 1;

    template <std::size_t... kIndex>
    static constexpr std::array<SlotReader, kReaderCount> MakeReaders(
        std::index_sequence<kIndex...>) {
        std::array<SlotReader, kReaderCount> readers{};
        (AddReader<kIndex>(readers), ...);
        return readers;
    }
    template <std::size_t kIndex>
    static constexpr void AddReader(std::array<SlotReader, kReaderCount>& readers) {
        constexpr const FieldRow& row = kFrame.rows[kIndex];
        if constexpr (Fills(kFrame, row)) {
            readers[static_cast<std::size_t>(row.slot - kFrame.firstSlot)] = &One<kIndex>;
        }
    }
    // One reading function per slot of the kind; null for a slot no row fills.
    static constexpr std::array<SlotReader, kReaderCount> kReaders =
        MakeReaders(std::make_index_sequence<kRowCount>());

  public:
    std::size_t RawBytes() const override { return kFieldBytes; }

    void DecodeAll(const std::uint8_t* raw, std::span<double> values) const override {
        if (values.size() < kSlots) {
            for (std::size_t slot = static_cast<std::size_t>(kFrame.firstSlot);
                 slot < values.size(); ++slot) {
                values[slot] = DecodeSlot(raw, static_cast<int>(slot));
            }
            return;
        }
        Rows(raw, values.data(), std::make_index_sequence<kRowCount>());
    }

    double DecodeSlot(const std::uint8_t* raw, int slot) const override {
        if (!kFrame.HoldsSlot(slot)) {
            return 0;
        }
        const SlotReader reader = kReaders[static_cast<std::size_t>(slot - kFrame.firstSlot)];
        return reader != nullptr ? reader(raw) : 0.0;
    }
};

template <const auto& kKinds, std::size_t kKind>
inline const TableDecoder<kKinds, kKind> kTableDecoder{};

template <const auto& kKinds, std::size_t... kIndex>
constexpr std::array<const RecordDecoder*, sizeof...(kIndex)> MakeDecoders(
    std::index_sequence<kIndex...>) {
    return {&kTableDecoder<kKinds, kIndex>...};
}

}  // namespace frame_table_detail

// The record decoders of an array of kinds, expanded from their rows at compile time.
template <const auto& kKinds>
inline constexpr auto kKindDecoders =
    frame_table_detail::MakeDecoders<kKinds>(std::make_index_sequence<std::size(kKinds)>());

// The kinds of `kKinds` with their decoders.
template <const auto& kKinds>
constexpr KindSet MakeKindSet() {
    return {kKinds, kKindDecoders<kKinds>};
}

}  // namespace orvanta
