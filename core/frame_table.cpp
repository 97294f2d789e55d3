/*
 * Runtime helpers over the kind tables: finding a row by slot, writing a value back into frame
 * bytes the way its row reads it, and the raw range and calibrated edge values of a read.
 * EdgeValues passes WholeRangeOf's bounds through the same Calibrate the decoders use, so box
 * widths fit decoded values.
 */
#include "core/frame_table.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace orvanta {

namespace {

// Writes the low `width` bytes of `bits`, least significant first; a negative whole cast to uint32
// keeps its two's-complement bytes, so -2 as S16 stores FE FF.
void StoreLittleEndian(std::span<std::uint8_t> frame, std::int32_t at, std::uint32_t bits,
                       std::int32_t width) {
    assert(at >= 0 && static_cast<std::size_t>(at + width) <= frame.size());
    for (std::int32_t i = 0; i < width; ++i) {
        frame[static_cast<std::size_t>(at + i)] = static_cast<std::uint8_t>(bits >> (8 * i));
    }
}

}  // namespace

const FieldRow* FindRow(const FrameKind& kind, int slot) {
    const auto row = std::ranges::find(kind.rows, slot, &FieldRow::slot);
    return row != kind.rows.end() ? &*row : nullptr;
}

void EncodeField(const FieldRow& row, double value, std::span<std::uint8_t> frame) {
    value = Invert(row.calibration, value);
    // llround rounds halves away from zero (2.5 to 3, -2.5 to -3), and then the read's range
    // clamps the result.
    const auto whole = [value](long long low, long long high) {
        return std::clamp<long long>(std::llround(value), low, high);
    };
    const std::int32_t at = row.offset;
    switch (row.read) {
        case ReadAs::None:
            return;
        case ReadAs::Byte:
            StoreLittleEndian(frame, at, static_cast<std::uint32_t>(whole(0, 255)), 1);
            return;
        case ReadAs::S8:
            StoreLittleEndian(frame, at, static_cast<std::uint32_t>(whole(-128, 127)), 1);
            return;
        case ReadAs::S16:
            StoreLittleEndian(frame, at, static_cast<std::uint32_t>(whole(-32768, 32767)), 2);
            return;
        case ReadAs::U16:
            StoreLittleEndian(frame, at, static_cast<std::uint32_t>(whole(0, 65535)), 2);
            return;
        case ReadAs::S32:
            StoreLittleEndian(frame, at,
                              static_cast<std::uint32_t>(whole(-2147483648LL, 2147483647LL)), 4);
            return;
        case ReadAs::U32:
            StoreLittleEndian(frame, at, static_cast<std::uint32_t>(whole(0, 4294967295LL)), 4);
            return;
        case ReadAs::ModeFlag: {
            // The third byte is always rest % 16, at most 15: 16437 gives top 4 and rest 53, then
            // 53 / 16 = 3 and 53 % 16 = 5, stored as bytes 04 03 05 and read back as 4 * 4096 + 3
            // * 16 + 5.
            const auto flags = static_cast<std::uint32_t>(whole(0, 255 * 4096 + 255 * 16 + 15));
            const std::uint32_t top = std::min<std::uint32_t>(flags / 4096, 255);
            const std::uint32_t rest = flags - top * 4096;
            StoreLittleEndian(frame, at, top | (rest / 16) << 8 | (rest % 16) << 16, 3);
            return;
        }
        case ReadAs::FloatLE:
            StoreLittleEndian(frame, at, std::bit_cast<std::uint32_t>(static_cast<float>(value)),
                              4);
            return;
    }
}

namespace {

template <typename Integer>
constexpr WholeRange RangeOf() {
    return {std::numeric_limits<Integer>::min(), std::numeric_limits<Integer>::max()};
}

}  // namespace

std::optional<WholeRange> WholeRangeOf(ReadAs read) {
    switch (read) {
        case ReadAs::None:
        case ReadAs::FloatLE:
            return std::nullopt;
        case ReadAs::Byte:
            return RangeOf<std::uint8_t>();
        case ReadAs::S8:
            return RangeOf<std::int8_t>();
        case ReadAs::S16:
            return RangeOf<std::int16_t>();
        case ReadAs::U16:
            return RangeOf<std::uint16_t>();
        case ReadAs::S32:
            return RangeOf<std::int32_t>();
        case ReadAs::U32:
            return RangeOf<std::uint32_t>();
        case ReadAs::ModeFlag:
            // Read back, every byte may be 0..255, so the top is 255 * 4096 + 255 * 16 + 255 =
            // 1048815, above what EncodeField writes.
            return WholeRange{0, 255 * 4096 + 255 * 16 + 255};
    }
    return std::nullopt;
}

std::vector<double> EdgeValues(const FieldRow& row, ProductRange range) {
    using frame_table_detail::Calibrate;
    using frame_table_detail::Number;
    std::vector<double> values;
    if (row.read == ReadAs::FloatLE) {
        // A float's raw extremes are minus and plus the largest finite float.
        const double most = std::numeric_limits<float>::max();
        for (const double raw : {-most, most}) {
            if (const std::optional<double> value = Calibrate(row, range, Number{false, 0, raw})) {
                values.push_back(*value);
            }
        }
        return values;
    }
    const std::optional<WholeRange> whole = WholeRangeOf(row.read);
    if (!whole) {
        return values;
    }
    const auto [low, high] = *whole;
    // Both ends and their neighbours, such as -128, -127, 126 and 127 for S8; a raw whose product
    // leaves the range adds nothing, so fewer than four values may come back.
    for (const std::int64_t raw : {low, low + 1, high - 1, high}) {
        if (const std::optional<double> value = Calibrate(row, range, Number{true, raw, 0})) {
            values.push_back(*value);
        }
    }
    return values;
}

}  // namespace orvanta
