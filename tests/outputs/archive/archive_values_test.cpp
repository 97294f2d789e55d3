// The archive's value codec against both programs' tables: every field the compact layout
// keeps as a scaled whole number comes back from its view's SQL as the very double the
// decoder gives, so a view reads exactly what the exports write.

#include "outputs/archive/archive_values.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <string>

#include "core/frame_table.h"
#include "profiles/adcs/adcs_frame_table.h"
#include "profiles/beacon/beacon_frame_table.h"

namespace orvanta::test {
namespace {

using archive_detail::FieldForm;

// The raw range of the integer reads a scaled field is made from.
bool RawRange(ReadAs read, std::int64_t& low, std::int64_t& high) {
    // Only signed 16-bit, unsigned 16-bit and byte reads have a range here. Any other read returns
    // false and leaves low and high untouched, and the caller then skips the field.
    switch (read) {
        case ReadAs::S16:
            low = std::numeric_limits<std::int16_t>::min();
            high = std::numeric_limits<std::int16_t>::max();
            return true;
        case ReadAs::U16:
            low = 0;
            high = std::numeric_limits<std::uint16_t>::max();
            return true;
        case ReadAs::Byte:
            low = 0;
            high = 255;
            return true;
        default:
            return false;
    }
}

// Walks every row of both programs' frame kinds. It keeps rows that the kind holds, whose form is
// Scaled and whose read has a raw range. For each one it compares, bit for bit, the decoder's
// calibrated double with what the view's SQL makes of the stored whole number.
TEST(ArchiveValues, TheViewGivesTheDecodersValueOfEveryKeptNumber) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    int fields = 0;
    for (const KindSet& set : {adcs::FrameKinds(), beacon::FrameKinds()}) {
        for (const FrameKind& kind : set.kinds) {
            for (const FieldRow& row : kind.rows) {
                std::int64_t low = 0;
                std::int64_t high = 0;
                const FieldForm form = archive_detail::FormOf(row, false, true);
                if (!kind.HoldsSlot(row.slot) || form.kind != FieldForm::Kind::Scaled ||
                    !RawRange(row.read, low, high)) {
                    continue;
                }
                ++fields;
                // ?1 is bound to the kept whole number, so the view expression runs on exactly the
                // stored value without needing a table.
                const std::string sql =
                    "SELECT " + archive_detail::FieldViewSql("v", form) + " FROM (SELECT ?1 AS v)";
                sqlite3_stmt* view = nullptr;
                ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &view, nullptr), SQLITE_OK)
                    << sql;
                // Stepping by 3 samples each raw range instead of visiting every value; a U16 read
                // gives 0, 3, …, 65535, which is 21846 values per field.
                for (std::int64_t raw = low; raw <= high; raw += 3) {
                    const std::optional<double> value = frame_table_detail::Calibrate(
                        row, kind.products, CalibratedNumber{true, raw, 0});
                    // A raw value for which the decoder gives no number has nothing to store, so
                    // it is not checked.
                    if (!value) {
                        continue;
                    }
                    // The calibrated double must be expressible as a whole number of the form's
                    // steps; if it is not, the compact layout could not keep this value exactly.
                    const std::optional<std::int64_t> kept = ExactWholeSource(form.steps, *value);
                    ASSERT_TRUE(kept) << row.key << " " << raw;
                    // Resetting before rebinding lets the one prepared statement serve every raw
                    // value of the field.
                    sqlite3_reset(view);
                    sqlite3_bind_int64(view, 1, *kept);
                    ASSERT_EQ(sqlite3_step(view), SQLITE_ROW);
                    // Comparing bit patterns rather than doubles also tells -0.0 from 0.0, which
                    // == treats as equal.
                    ASSERT_EQ(std::bit_cast<std::uint64_t>(sqlite3_column_double(view, 0)),
                              std::bit_cast<std::uint64_t>(*value))
                        << row.key << " " << raw;
                }
                sqlite3_finalize(view);
            }
        }
    }
    sqlite3_close(db);
    // The lower bound catches filters that skip nearly every field, which would let the test pass
    // while checking little.
    EXPECT_GT(fields, 40);
}

}  // namespace
}  // namespace orvanta::test
