// Record tables: fresh records for every append, batches started by ResetCount, growth
// without a fixed capacity, and joining the tables of two loads.
#include "core/record_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tests/common/stored_values.h"

namespace orvanta {
namespace {

using testing::SetValue;
using testing::StoredValues;

constexpr int kSlots = 115;  // the slot count of the larger program
const StoredValues kValues(kSlots);
const StoredValues kBeaconValues(38);

// Fills record n with values and texts that name the record, so a record that shows another
// record's contents is visible.
void Fill(RecordTable& table, std::int32_t n) {
    for (int slot = 0; slot < table.SlotCount(); ++slot) {
        SetValue(table, n, slot, n * 1000.0 + slot);
    }
    table.SetRxTimeLine(n, "2017-07-27 21:14:48 rx " + std::to_string(n) + "\r");
    table.SetSatTime(n, "sat " + std::to_string(n));
}

void ExpectFilled(const RecordTable& table, std::int32_t n, std::int32_t asRecord) {
    SCOPED_TRACE("record " + std::to_string(n) + " holding record " + std::to_string(asRecord));
    const auto values = table.Values(n);
    ASSERT_EQ(values.size(), static_cast<std::size_t>(table.SlotCount()));
    for (int slot = 0; slot < table.SlotCount(); ++slot) {
        ASSERT_EQ(values[static_cast<std::size_t>(slot)], asRecord * 1000.0 + slot) << slot;
        ASSERT_EQ(table.Value(n, slot), asRecord * 1000.0 + slot) << slot;
    }
    EXPECT_EQ(table.RxTimeLine(n), "2017-07-27 21:14:48 rx " + std::to_string(asRecord) + "\r");
    EXPECT_EQ(table.SatTime(n), "sat " + std::to_string(asRecord));
}

void ExpectFresh(const RecordTable& table, std::int32_t n) {
    SCOPED_TRACE("record " + std::to_string(n));
    for (const double v : table.Values(n)) {
        ASSERT_EQ(v, 0.0);
    }
    EXPECT_EQ(table.RxTimeLine(n), "");
    EXPECT_EQ(table.SatTime(n), "");
}

TEST(RecordTable, AppendNumbersRecordsFromOneAndHandsOutFreshRecords) {
    RecordTable table("AdcsTable", kSlots, kValues);
    EXPECT_EQ(table.Name(), "AdcsTable");
    EXPECT_EQ(table.SlotCount(), kSlots);
    EXPECT_EQ(table.Count(), 0);
    for (std::int32_t n = 1; n <= 5; ++n) {
        ASSERT_EQ(table.AppendRecord(), n);
        ASSERT_EQ(table.Count(), n);
        ExpectFresh(table, n);
        Fill(table, n);
    }
    for (std::int32_t n = 1; n <= 5; ++n) {
        ExpectFilled(table, n, n);
    }

    // A new batch: the count starts again and no value or text of the old batch shows in a
    // record of the new one, not even in a slot the new frame leaves unwritten.
    table.ResetCount();
    EXPECT_EQ(table.Count(), 0);
    ASSERT_EQ(table.AppendRecord(), 1);
    ASSERT_EQ(table.AppendRecord(), 2);
    EXPECT_EQ(table.Count(), 2);
    ExpectFresh(table, 1);
    SetValue(table, 2, 7, 42.5);
    EXPECT_EQ(table.Value(2, 7), 42.5);
    EXPECT_EQ(table.Value(2, 6), 0.0);
    EXPECT_EQ(table.RxTimeLine(2), "");
    EXPECT_EQ(table.SatTime(2), "");

    // A text written twice shows its last value; the other text of the record stays.
    table.SetRxTimeLine(1, "first");
    table.SetSatTime(1, "2017-07-27 21:14:48");
    table.SetRxTimeLine(1, "second\r");
    EXPECT_EQ(table.RxTimeLine(1), "second\r");
    EXPECT_EQ(table.SatTime(1), "2017-07-27 21:14:48");
}

TEST(RecordTable, GrowsPastTenThousandRecords) {
    RecordTable table("BeaconTable", 38, kBeaconValues);
    constexpr std::int32_t kRecords = 10050;
    for (std::int32_t n = 1; n <= kRecords; ++n) {
        ASSERT_EQ(table.AppendRecord(), n);
        Fill(table, n);
    }
    EXPECT_EQ(table.Count(), kRecords);
    for (const std::int32_t n : {1, 9999, 10000, 10001, kRecords}) {
        ExpectFilled(table, n, n);
    }
    EXPECT_GT(table.MemoryBytes(), static_cast<std::size_t>(kRecords) * 38 * sizeof(double));

    table.ResetCount();
    EXPECT_EQ(table.Count(), 0);
    ASSERT_EQ(table.AppendRecord(), 1);
    ExpectFresh(table, 1);
}

// Joins `more` records behind a table that already holds `have`; every text and value must
// still belong to its record afterwards.
void CheckAppendTable(std::int32_t have, std::int32_t more) {
    SCOPED_TRACE("appending " + std::to_string(more) + " records to " + std::to_string(have));
    RecordTable table("AdcsTable", kSlots, kValues);
    for (std::int32_t n = 1; n <= have; ++n) {
        table.AppendRecord();
        Fill(table, n);
    }
    RecordTable other("AdcsTable", kSlots, kValues);
    for (std::int32_t n = 1; n <= more; ++n) {
        other.AppendRecord();
        Fill(other, n);
        other.SetSatTime(n, "sat " + std::to_string(have + n));  // a second write of a text
        for (int slot = 0; slot < kSlots; ++slot) {
            SetValue(other, n, slot, (have + n) * 1000.0 + slot);
        }
        other.SetRxTimeLine(n, "2017-07-27 21:14:48 rx " + std::to_string(have + n) + "\r");
    }
    table.AppendTable(std::move(other));
    EXPECT_EQ(table.Count(), have + more);
    EXPECT_EQ(other.Count(), 0);  // AppendTable leaves the moved-from table empty
    for (std::int32_t n = 1; n <= have + more; ++n) {
        ExpectFilled(table, n, n);
    }
    // Both tables go on working: a record appended afterwards is fresh and numbered on.
    ASSERT_EQ(table.AppendRecord(), have + more + 1);
    ExpectFresh(table, have + more + 1);
    ASSERT_EQ(other.AppendRecord(), 1);
    ExpectFresh(other, 1);
}

TEST(RecordTable, AppendTableKeepsEveryRecordsTexts) {
    CheckAppendTable(0, 3);  // moving into an empty table
    CheckAppendTable(4, 3);  // appending to a table with records and texts
    CheckAppendTable(2, 0);  // appending an empty table
}

// A decoder whose slot s reads byte s % 5 of the record times (s + 1); slot 9 is filled by no
// field.
class ByteDecoder final : public RecordDecoder {
  public:
    std::size_t RawBytes() const override { return 5; }
    void DecodeAll(const std::uint8_t* raw, std::span<double> values) const override {
        for (std::size_t slot = 0; slot < values.size(); ++slot) {
            values[slot] = DecodeSlot(raw, static_cast<int>(slot));
        }
    }
    double DecodeSlot(const std::uint8_t* raw, int slot) const override {
        return slot == 9 ? 0.0 : raw[slot % 5] * (slot + 1.0);
    }
};

// Record n keeps the bytes of frame `frame`.
void KeepFrame(RecordTable& table, std::int32_t n, std::int32_t frame) {
    const auto raw = table.MutableRaw(n);
    ASSERT_EQ(raw.size(), 5U);
    for (std::size_t i = 0; i < raw.size(); ++i) {
        raw[i] = static_cast<std::uint8_t>(frame * 7 + static_cast<int>(i));
    }
    table.SetRxTimeLine(n, "rx " + std::to_string(frame));
}

void ExpectFrame(const RecordTable& table, std::int32_t n, std::int32_t asRecord) {
    SCOPED_TRACE("record " + std::to_string(n) + " holding frame " + std::to_string(asRecord));
    const std::vector<double> values = table.Values(n);
    ASSERT_EQ(values.size(), 12U);
    for (int slot = 0; slot < 12; ++slot) {
        const double expected =
            slot == 9 ? 0.0 : static_cast<std::uint8_t>(asRecord * 7 + slot % 5) * (slot + 1.0);
        ASSERT_EQ(values[static_cast<std::size_t>(slot)], expected) << slot;
        ASSERT_EQ(table.Value(n, slot), expected) << slot;
    }
    EXPECT_EQ(table.RxTimeLine(n), "rx " + std::to_string(asRecord));
}

TEST(RecordTable, TableOfFramesDecodesEveryRecordFromItsOwnBytes) {
    const ByteDecoder decoder;
    RecordTable table("Frames", 12, decoder);
    constexpr std::int32_t kRecords = 20000;  // three blocks
    for (std::int32_t n = 1; n <= kRecords; ++n) {
        ASSERT_EQ(table.AppendRecord(), n);
        ASSERT_EQ(table.Values(n), std::vector<double>(12, 0.0));  // a fresh record reads 0
        KeepFrame(table, n, n);
    }
    for (const std::int32_t n : {1, 8192, 8193, kRecords}) {
        ExpectFrame(table, n, n);
    }

    RecordTable other("Frames", 12, decoder);
    for (std::int32_t n = 1; n <= 3; ++n) {
        other.AppendRecord();
        KeepFrame(other, n, kRecords + n);
    }
    table.AppendTable(std::move(other));
    ASSERT_EQ(table.Count(), kRecords + 3);
    for (const std::int32_t n : {kRecords, kRecords + 1, kRecords + 3}) {
        ExpectFrame(table, n, n);
    }
}

}  // namespace
}  // namespace orvanta
