#include "profiles/adcs/adcs_frame_table.h"

#include <bit>
#include <limits>
#include <utility>

namespace orvanta::adcs {

namespace {

using enum ReadAs;
using enum DisplayFormat;

// Option button columns of the field grid.
constexpr int kA1 = 120, kA2 = 3600, kA3 = 7080;      // ADCS group
constexpr int kO1 = 11400, kO2 = 14880, kO3 = 18360;  // orbit group, right of the window

// ADCS frame, 108 bytes, signature 0x1A 0xA2 at bytes 4 and 5. Bytes 57 to 59 are read twice:
// as the top of slot 25 and as Modeflag 1.
constexpr std::array<SlotRow, 45> kAdcsSlots{{
    // slot offset read conversion caption unit format x y
    {0, 6, S16, kTimes4, "Mag HMC5883L X", "nT", Plain, kA1, 120},
    {1, 8, S16, kTimes4, "Mag HMC5883L Y", "nT", Plain, kA2, 120},
    {2, 10, S16, kTimes4, "Mag HMC5883L Z", "nT", Plain, kA3, 120},
    {3, 12, S16, kTimes4, "Mag HMC1043L X", "nT", Plain, kA1, 360},
    {4, 14, S16, kTimes4, "Mag HMC1043L Y", "nT", Plain, kA2, 360},
    {5, 16, S16, kTimes4, "Mag HMC1043L Z", "nT", Plain, kA3, 360},
    {6, 18, S16, kGyroRate, "Gyro MPU3300 X", "d/s", Fixed2, kA1, 600},
    {7, 20, S16, kGyroRate, "Gyro MPU3300 Y", "d/s", Fixed2, kA2, 600},
    {8, 22, S16, kGyroRate, "Gyro MPU3300 Z", "d/s", Fixed2, kA3, 600},
    {9, 24, S16, kTemperature, "MPU3300 Temp", "C", Plain, kA1, 1320},
    {10, 26, S16, kGyroRate, "Gyro ADIS16448 X", "d/s", Fixed2, kA1, 840},
    {11, 28, S16, kGyroRate, "Gyro ADIS16448 Y", "d/s", Fixed2, kA2, 840},
    {12, 30, S16, kGyroRate, "Gyro ADIS16448 Z", "d/s", Fixed2, kA3, 840},
    {13, 32, S16, kTemperature, "ADIS16448 Temp", "C", Fixed2, kA2, 1320},
    {14, 34, S16, kTimes4, "Mag ADIS16448 X", "nT", Plain, kA1, 1080},
    {15, 36, S16, kTimes4, "Mag ADIS16448 Y", "nT", Plain, kA2, 1080},
    {16, 38, S16, kTimes4, "Mag ADIS16448 Z", "nT", Plain, kA3, 1080},
    {17, 40, S16, kOver16384, "Fine Sun X", "", Fixed2, kA1, 1800},
    {18, 42, S16, kOver16384, "Fine Sun Y", "", Fixed2, kA2, 1800},
    {19, 44, S16, kOver16384, "Fine Sun Z", "", Fixed2, kA3, 1800},
    {20, 46, S16, kOver32, "Coarse Sun -X", "", Fixed2, kA1, 2040},
    {21, 48, S16, kOver32, "Coarse Sun +Y", "", Fixed2, kA2, 2280},
    {22, 50, S16, kOver32, "Coarse Sun -Y", "", Fixed2, kA2, 2040},
    {23, 52, S16, kOver32, "Coarse Sun +Z", "", Fixed2, kA3, 2280},
    {24, 54, S16, kOver32, "Coarse Sun -Z", "", Fixed2, kA3, 2040},
    {25, 56, S32, kAsRead, "Magn Mix", "", Hex, kA1, 1560},
    {26, 57, ModeFlag, kAsRead, "Modeflag 1", "", Hex, kA2, 1560},
    {27, 60, ModeFlag, kAsRead, "Modeflag 2", "", Hex, kA3, 1560},
    {28, 66, U16, kAsRead, "Flywheel Speed", "", Plain, kA3, 1320},
    {29, 68, U16, kAsRead, "ADCS Inter Cnt", "", Plain, kA1, 2280},
    {30, 70, S16, kOver16384, "KF-Quart q1", "", Fixed2, kA1, 3000},
    {31, 72, S16, kOver16384, "KF-Quart q2", "", Fixed2, kA2, 3000},
    {32, 74, S16, kOver16384, "KF-Quart q3", "", Fixed2, kA3, 3000},
    {33, 76, S16, kOver16384, "Gyro-Quart q1", "", Fixed2, kA1, 3240},
    {34, 78, S16, kOver16384, "Gyro-Quart q2", "", Fixed2, kA2, 3240},
    {35, 80, S16, kOver16384, "Gyro-Quart q3", "", Fixed2, kA3, 3240},
    {36, 82, S16, kTemperature, "Coarse Sun Temp -X", "C", Fixed2, kA1, 2520},
    {37, 84, S16, kTemperature, "Coarse Sun Temp +Y", "C", Fixed2, kA2, 2760},
    {38, 86, S16, kTemperature, "Coarse Sun Temp -Y", "C", Fixed2, kA2, 2520},
    {39, 88, S16, kTemperature, "Coarse Sun Temp +Z", "C", Fixed2, kA3, 2760},
    {40, 90, S16, kTemperature, "Coarse Sun Temp -Z", "C", Fixed2, kA3, 2520},
    {41, 92, S16, kOver360, "Latitude", "deg", Fixed2, kA1, 3480},
    {42, 94, S16, kOver180, "Longitude", "deg", Fixed2, kA2, 3480},  // then folded
    {43, 96, U16, kAltitude, "Altitude", "km", Fixed2, kA3, 3480},
    {44, 98, S16, kTemperature, "Fine Sun Temp", "C", Fixed2, kA1, 2760},
}};

// Orbit frame, 116 bytes, signature 0x1A 0xA8. Bytes 9 to 11 (hour, minute, second) feed the
// satellite time only. Velocity vY and vZ lie four bytes apart, all other floats eight.
constexpr std::array<SlotRow, 15> kOrbitSlots{{
    {100, 6, Byte, kAsRead, "Year", " ", Plain, kO1, 4440},
    {101, 7, Byte, kAsRead, "Month", " ", Plain, kO2, 4440},
    {102, 8, Byte, kAsRead, "Day", " ", Plain, kO3, 4440},
    {103, 16, FloatLE, kAsRead, "Position X", " ", Fixed2, kO1, 4680},
    {104, 24, FloatLE, kAsRead, "Position Y", " ", Fixed2, kO2, 4680},
    {105, 32, FloatLE, kAsRead, "Position Z", " ", Fixed2, kO3, 4680},
    {106, 40, FloatLE, kAsRead, "Velocity vX", " ", Fixed2, kO1, 4920},
    {107, 48, FloatLE, kAsRead, "Velocity vY", " ", Fixed2, kO2, 4920},
    {108, 52, FloatLE, kAsRead, "Velocity vZ", " ", Fixed2, kO3, 4920},
    {109, 60, FloatLE, kAsRead, "OEV a", " ", Fixed2, kO1, 5160},
    {110, 68, FloatLE, kAsRead, "OEV e", " ", Fixed2, kO2, 5160},
    {111, 76, FloatLE, kAsRead, "OEV i", " ", Fixed2, kO3, 5160},
    {112, 84, FloatLE, kAsRead, "OEV omega", " ", Fixed2, kO1, 5400},
    {113, 92, FloatLE, kAsRead, "OEV w", " ", Fixed2, kO2, 5400},
    {114, 100, FloatLE, kAsRead, "OEV theta", " ", Fixed2, kO3, 5400},
}};

constexpr FrameKind kAdcsFrame{"AdcsFrame", 108, 0x1A, 0xA2, 0, kAdcsSlots};
constexpr FrameKind kOrbitFrame{"OrbitFrame", 116, 0x1A, 0xA8, 1, kOrbitSlots};

// A value on its way through the steps: whole while only whole steps ran.
struct Number {
    bool whole = true;
    std::int64_t integer = 0;
    double real = 0;

    double AsDouble() const { return whole ? static_cast<double>(integer) : real; }
};

std::optional<Number> ReadRaw(const SlotRow& row, const FrameBytes& frame) {
    const auto whole = [](auto value) -> std::optional<Number> {
        if (!value) {
            return std::nullopt;
        }
        return Number{true, static_cast<std::int64_t>(*value), 0};
    };
    switch (row.read) {
        case S16:
            return whole(ReadS16(frame, row.offset));
        case U16:
            return whole(ReadU16(frame, row.offset));
        case S32:
            return whole(ReadS32(frame, row.offset));
        case Byte:
            return whole(ReadByte(frame, row.offset));
        case ModeFlag: {
            const auto b0 = ReadByte(frame, row.offset);
            const auto b1 = ReadByte(frame, row.offset + 1);
            const auto b2 = ReadByte(frame, row.offset + 2);
            if (!b0 || !b1 || !b2) {
                return std::nullopt;
            }
            const std::int64_t sum = std::int64_t{*b0} * 4096 + std::int64_t{*b1} * 16 + *b2;
            return Number{true, sum, 0};
        }
        case FloatLE:
            return Number{false, 0, static_cast<double>(ReadFloatLE(frame, row.offset))};
    }
    return std::nullopt;
}

// The conversion steps of a row applied to its raw value, left to right.
inline double Convert(const Conversion& conversion, Number value) {
    for (const Step& step : conversion.steps) {
        switch (step.op) {
            case Op::None:
                break;
            case Op::WholeTimes:
                if (value.whole) {
                    value.integer *= static_cast<std::int64_t>(step.k);
                } else {
                    value.real *= step.k;
                }
                break;
            case Op::Times:
                value = Number{false, 0, value.AsDouble() * step.k};
                break;
            case Op::Over:
                value = Number{false, 0, value.AsDouble() / step.k};
                break;
        }
    }
    return value.AsDouble();
}

// The raw value of a field known to lie inside the frame bytes.
template <ReadAs kRead>
Number ReadInside(const std::uint8_t* frame, std::int32_t at) {
    const auto b = [&](std::int32_t i) -> std::uint32_t { return frame[at + i]; };
    if constexpr (kRead == S16) {
        return {true, static_cast<std::int16_t>(static_cast<std::uint16_t>(b(0) | b(1) << 8)), 0};
    } else if constexpr (kRead == U16) {
        return {true, b(0) | b(1) << 8, 0};
    } else if constexpr (kRead == S32) {
        return {true, static_cast<std::int32_t>(b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24), 0};
    } else if constexpr (kRead == Byte) {
        return {true, b(0), 0};
    } else if constexpr (kRead == ModeFlag) {
        return {true, std::int64_t{b(0)} * 4096 + std::int64_t{b(1)} * 16 + b(2), 0};
    } else {
        static_assert(kRead == FloatLE);
        const std::uint32_t bits = b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24;
        return {false, 0, static_cast<double>(std::bit_cast<float>(bits))};
    }
}

constexpr std::int32_t Width(ReadAs read) {
    switch (read) {
        case Byte:
            return 1;
        case S16:
        case U16:
            return 2;
        case ModeFlag:
            return 3;
        case S32:
        case FloatLE:
            return 4;
    }
    return 0;
}

template <const auto& kSlots, std::size_t kIndex>
void ReadRow(const std::uint8_t* frame, double* values) {
    constexpr const SlotRow& row = kSlots[kIndex];
    static_assert(row.offset >= 0 && row.offset + Width(row.read) <= kFrameBufferSize);
    values[row.slot] = Convert(row.conversion, ReadInside<row.read>(frame, row.offset));
}

template <const auto& kSlots, std::size_t... kIndex>
void ReadRows(const std::uint8_t* frame, double* values, std::index_sequence<kIndex...>) {
    (ReadRow<kSlots, kIndex>(frame, values), ...);
}

template <const auto& kSlots>
constexpr int kLastSlot = [] {
    int last = 0;
    for (const SlotRow& row : kSlots) {
        last = row.slot > last ? row.slot : last;
    }
    return last;
}();

template <const auto& kSlots>
constexpr std::size_t kFieldBytes = [] {
    std::int32_t end = 0;
    for (const SlotRow& row : kSlots) {
        end = row.offset + Width(row.read) > end ? row.offset + Width(row.read) : end;
    }
    return static_cast<std::size_t>(end);
}();

template <const auto& kSlots>
bool ReadAll(const std::uint8_t* frame, std::span<double> values) {
    if (values.size() <= static_cast<std::size_t>(kLastSlot<kSlots>)) {
        return false;
    }
    ReadRows<kSlots>(frame, values.data(), std::make_index_sequence<kSlots.size()>());
    return true;
}

template <const auto& kSlots, std::size_t kIndex>
double ReadOne(const std::uint8_t* frame) {
    constexpr const SlotRow& row = kSlots[kIndex];
    return Convert(row.conversion, ReadInside<row.read>(frame, row.offset));
}

// One reading function per slot of the kind, indexed by slot - first slot.
template <const auto& kSlots, std::size_t... kIndex>
constexpr auto MakeSlotReaders(std::index_sequence<kIndex...>) {
    constexpr int kFirst = kSlots[0].slot;
    std::array<SlotReader, kLastSlot<kSlots> - kFirst + 1> readers{};
    ((readers[static_cast<std::size_t>(kSlots[kIndex].slot - kFirst)] = &ReadOne<kSlots, kIndex>),
     ...);
    return readers;
}

template <const auto& kSlots>
constexpr auto kSlotReaders = MakeSlotReaders<kSlots>(std::make_index_sequence<kSlots.size()>());

template <const auto& kSlots>
SlotReader ReaderIn(int slot) {
    constexpr int kFirst = kSlots[0].slot;
    if (slot < kFirst || slot > kLastSlot<kSlots>) {
        return nullptr;
    }
    return kSlotReaders<kSlots>[static_cast<std::size_t>(slot - kFirst)];
}

}  // namespace

bool ReadSlots(const FrameKind& kind, const std::uint8_t* frame, std::span<double> values) {
    if (&kind == &kAdcsFrame) {
        return ReadAll<kAdcsSlots>(frame, values);
    }
    if (&kind == &kOrbitFrame) {
        return ReadAll<kOrbitSlots>(frame, values);
    }
    return false;
}

bool ReadSlots(const FrameKind& kind, const FrameBytes& frame, std::span<double> values) {
    return ReadSlots(kind, frame.data(), values);
}

std::size_t FieldBytes(const FrameKind& kind) {
    if (&kind == &kAdcsFrame) {
        return kFieldBytes<kAdcsSlots>;
    }
    if (&kind == &kOrbitFrame) {
        return kFieldBytes<kOrbitSlots>;
    }
    return 0;
}

SlotReader ReaderOf(const FrameKind& kind, int slot) {
    if (&kind == &kAdcsFrame) {
        return ReaderIn<kAdcsSlots>(slot);
    }
    if (&kind == &kOrbitFrame) {
        return ReaderIn<kOrbitSlots>(slot);
    }
    return nullptr;
}

const FrameKind& AdcsFrame() {
    return kAdcsFrame;
}
const FrameKind& OrbitFrame() {
    return kOrbitFrame;
}

std::vector<double> EdgeValues(const SlotRow& row) {
    std::vector<double> values;
    if (row.read == FloatLE) {
        const double most = std::numeric_limits<float>::max();
        for (const double raw : {-most, most}) {
            values.push_back(Convert(row.conversion, Number{false, 0, raw}));
        }
        return values;
    }
    std::int64_t low = 0;
    std::int64_t high = 0;
    switch (row.read) {
        case S16:
            low = std::numeric_limits<std::int16_t>::min();
            high = std::numeric_limits<std::int16_t>::max();
            break;
        case U16:
            high = std::numeric_limits<std::uint16_t>::max();
            break;
        case S32:
            low = std::numeric_limits<std::int32_t>::min();
            high = std::numeric_limits<std::int32_t>::max();
            break;
        case ModeFlag:
            high = 255 * 4096 + 255 * 16 + 255;
            break;
        case Byte:
            high = 255;
            break;
        case FloatLE:
            break;
    }
    for (const std::int64_t raw : {low, low + 1, high - 1, high}) {
        values.push_back(Convert(row.conversion, Number{true, raw, 0}));
    }
    return values;
}

std::optional<double> ReadSlot(const SlotRow& row, const FrameBytes& frame) {
    const std::optional<Number> value = ReadRaw(row, frame);
    if (!value) {
        return std::nullopt;
    }
    return Convert(row.conversion, *value);
}

}  // namespace orvanta::adcs
