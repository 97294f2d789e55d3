// The two frame kinds of the ADCS program as tables: one row per value slot with where the
// value stands in the frame, how it is read, the conversion steps in their order, and the
// cell that shows it (caption, unit, display format, option button place in twips).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/byte_codecs.h"
#include "core/value_format.h"

namespace orvanta::adcs {

enum class ReadAs : std::uint8_t {
    S16,       // ReadS16
    U16,       // ReadU16
    S32,       // ReadS32
    ModeFlag,  // three bytes b0, b1, b2: b0 x 4096 + b1 x 16 + b2, whole numbers
    Byte,      // one unsigned byte
    FloatLE,   // ReadFloatLE, widened exactly to double
};

enum class Op : std::uint8_t {
    None,
    WholeTimes,  // value x k in 64-bit integers while the value is whole
    Times,       // value x k in double precision
    Over,        // value / k in double precision
};

struct Step {
    Op op = Op::None;
    double k = 0;
};

// The conversion of a raw value: at most two steps, applied left to right.
struct Conversion {
    std::array<Step, 2> steps{};
};

constexpr Conversion Steps(Step first = {}, Step second = {}) {
    return {{first, second}};
}

inline constexpr Conversion kAsRead = Steps();
inline constexpr Conversion kTimes4 = Steps({Op::WholeTimes, 4});
inline constexpr Conversion kGyroRate = Steps({Op::Over, 32768}, {Op::Times, 57.2958});
inline constexpr Conversion kTemperature = Steps({Op::Times, 0.0739});
inline constexpr Conversion kOver16384 = Steps({Op::Over, 16384});
inline constexpr Conversion kOver32 = Steps({Op::Over, 32});
inline constexpr Conversion kOver360 = Steps({Op::Over, 360});
inline constexpr Conversion kOver180 = Steps({Op::Over, 180});
inline constexpr Conversion kAltitude = Steps({Op::WholeTimes, 20}, {Op::Over, 1000});

struct SlotRow {
    int slot;
    std::int32_t offset;  // first byte of the field in the frame buffer
    ReadAs read;
    Conversion conversion;
    std::string_view caption;
    std::string_view unit;
    DisplayFormat format;
    int x, y;  // option button of the cell, twips
};

struct FrameKind {
    std::string_view name;
    std::int16_t length;  // PduLength
    std::uint8_t byte4, byte5;
    std::size_t table;  // index into the profile's TableSet
    std::span<const SlotRow> slots;
};

// AdcsFrame: slots 0 to 44; OrbitFrame: slots 100 to 114.
const FrameKind& AdcsFrame();
const FrameKind& OrbitFrame();

// The stored value of one row, or none when its codec fails.
std::optional<double> ReadSlot(const SlotRow& row, const FrameBytes& frame);

// The row's values at both ends of its raw range (the extremes and their neighbours),
// converted as ReadSlot does.
std::vector<double> EdgeValues(const SlotRow& row);

// Every row of AdcsFrame or OrbitFrame into `values` (indexed by slot), the same as ReadSlot
// row by row, with the rows expanded at compile time: the fast path of every frame. False
// (and nothing written) for another kind or when `values` ends before the kind's last slot.
bool ReadSlots(const FrameKind& kind, const FrameBytes& frame, std::span<double> values);

// Records keep the first FieldBytes(kind) bytes of their frame, which hold every field of the
// kind (0 for another kind); the functions below read from those bytes alone.
std::size_t FieldBytes(const FrameKind& kind);
// ReadSlots from the kept bytes of a frame.
bool ReadSlots(const FrameKind& kind, const std::uint8_t* frame, std::span<double> values);
// Reads one slot of the kind from the kept bytes of a frame, as ReadSlots does.
using SlotReader = double (*)(const std::uint8_t* frame);
// The reader of `slot`, or null when the kind has no such slot.
SlotReader ReaderOf(const FrameKind& kind, int slot);

}  // namespace orvanta::adcs
