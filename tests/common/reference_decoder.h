// The independent check of the frame table engine: every row of a kind read and converted one
// at a time through the checked byte codecs, with the arithmetic written out afresh, and a
// test that the records of a profile read back as this reference decodes their frames.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "core/byte_codecs.h"
#include "core/frame_table.h"
#include "core/telemetry_profile.h"
#include "tests/common/record_checks.h"

namespace orvanta::testing {

// The raw number of a row; `whole` false for a float.
struct ReferenceRaw {
    bool whole = true;
    std::int64_t integer = 0;
    double real = 0;
};

inline std::optional<ReferenceRaw> ReferenceRead(const FieldRow& row, const FrameBytes& frame) {
    const auto whole = [](auto value) -> std::optional<ReferenceRaw> {
        if (!value) {
            return std::nullopt;
        }
        return ReferenceRaw{true, static_cast<std::int64_t>(*value), 0};
    };
    switch (row.read) {
        case ReadAs::None:
            return std::nullopt;
        case ReadAs::Byte:
            return whole(ReadByte(frame, row.offset));
        case ReadAs::S8:
            return whole(ReadS8(frame, row.offset));
        case ReadAs::S16:
            return whole(ReadS16(frame, row.offset));
        case ReadAs::U16:
            return whole(ReadU16(frame, row.offset));
        case ReadAs::S32:
            return whole(ReadS32(frame, row.offset));
        case ReadAs::U32:
            return whole(ReadU32(frame, row.offset));
        case ReadAs::ModeFlag: {
            const auto b0 = ReadByte(frame, row.offset);
            const auto b1 = ReadByte(frame, row.offset + 1);
            const auto b2 = ReadByte(frame, row.offset + 2);
            if (!b0 || !b1 || !b2) {
                return std::nullopt;
            }
            return ReferenceRaw{true, std::int64_t{*b0} * 4096 + std::int64_t{*b1} * 16 + *b2, 0};
        }
        case ReadAs::FloatLE:
            return ReferenceRaw{false, 0, static_cast<double>(ReadFloatLE(frame, row.offset))};
    }
    return std::nullopt;
}

// The value of one row, or none when it cannot be read or a product leaves its range.
inline std::optional<double> ReferenceValue(const FieldRow& row, ProductRange range,
                                            const FrameBytes& frame) {
    std::optional<ReferenceRaw> raw = ReferenceRead(row, frame);
    if (!raw) {
        return std::nullopt;
    }
    std::int64_t low = std::numeric_limits<std::int64_t>::min();
    std::int64_t high = std::numeric_limits<std::int64_t>::max();
    if (range == ProductRange::ReadWidth) {
        if (row.read == ReadAs::Byte || row.read == ReadAs::S8 || row.read == ReadAs::S16) {
            low = -32768;
            high = 32767;
        } else if (row.read == ReadAs::U16 || row.read == ReadAs::S32) {
            low = -2147483648LL;
            high = 2147483647LL;
        }
    }
    bool whole = raw->whole;
    std::int64_t integer = raw->integer;
    double real = raw->real;
    for (const Step& step : row.calibration.steps) {
        const double current = whole ? static_cast<double>(integer) : real;
        if (step.op == Step::Op::Times && whole) {
            integer *= static_cast<std::int64_t>(step.k);
            if (integer < low || integer > high) {
                return std::nullopt;
            }
        } else if (step.op == Step::Op::Times || step.op == Step::Op::TimesReal) {
            real = current * step.k;
            whole = false;
        } else if (step.op == Step::Op::Over) {
            real = current / step.k;
            whole = false;
        }
    }
    const double value = whole ? static_cast<double>(integer) : real;
    return row.finish != nullptr ? row.finish(value) : value;
}

// Every slot of a record of `kind` (an empty value reads as 0).
inline std::vector<double> ReferenceRecord(const FrameKind& kind, const FrameBytes& frame,
                                           int slotCount) {
    std::vector<double> values(static_cast<std::size_t>(slotCount), 0.0);
    for (const FieldRow& row : kind.rows) {
        if (kind.HoldsSlot(row.slot)) {
            values[static_cast<std::size_t>(row.slot)] =
                ReferenceValue(row, kind.products, frame).value_or(0.0);
        }
    }
    return values;
}

// Frames of random and extreme bytes of every kind of `profile` go through OnFrame; every
// record must read back as the reference decodes its frame, bit for bit (floats of random
// bytes include NaNs), one slot at a time and as a whole.
inline void ExpectRecordsDecodeAsTheReference(const TelemetryProfile& profile, unsigned seed,
                                              int rounds) {
    TableSet tables = profile.MakeTables();
    const std::span<const FrameKind> kinds = profile.Kinds();
    std::vector<std::vector<std::vector<double>>> expected(kinds.size());
    std::mt19937 random(seed);
    for (int round = 0; round < rounds; ++round) {
        const std::size_t k = static_cast<std::size_t>(round) % kinds.size();
        FrameBytes frame{};
        for (std::uint8_t& b : frame) {
            b = round < 8 ? std::array<std::uint8_t, 4>{0x00, 0xFF, 0x80, 0x7F}[round / 2]
                          : static_cast<std::uint8_t>(random());
        }
        frame[4] = kinds[k].signature[0];
        frame[5] = kinds[k].signature[1];
        ASSERT_TRUE(profile.OnFrame(FrameContext{frame, kinds[k].length, "rx"}, tables, nullptr));
        expected[k].push_back(ReferenceRecord(kinds[k], frame, profile.LastSlot() + 1));
    }
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        SCOPED_TRACE(std::string(kinds[k].name));
        ExpectRecordsReadBack(tables[k], expected[k]);
    }
}

}  // namespace orvanta::testing
