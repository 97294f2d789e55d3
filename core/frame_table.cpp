#include "core/frame_table.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace orvanta {

namespace {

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
    for (auto step = row.calibration.steps.rbegin(); step != row.calibration.steps.rend(); ++step) {
        switch (step->op) {
            case Step::Op::None:
                break;
            case Step::Op::Times:
            case Step::Op::TimesReal:
                value /= step->k;
                break;
            case Step::Op::Over:
                value *= step->k;
                break;
        }
    }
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

}  // namespace orvanta
