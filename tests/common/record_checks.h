// Checks on what a record table gives back, shared by the profile tests.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/record_table.h"

namespace orvanta::testing {

// Record n of `table` reads back as expected[n - 1], bit for bit, one slot at a time and as a
// whole record, and the table holds no other record.
template <typename Values>
void ExpectRecordsReadBack(const RecordTable& table, const std::vector<Values>& expected) {
    ASSERT_EQ(table.Count(), static_cast<std::int32_t>(expected.size()));
    for (std::int32_t n = 1; n <= table.Count(); ++n) {
        const Values& want = expected[static_cast<std::size_t>(n - 1)];
        const std::vector<double> whole = table.Values(n);
        ASSERT_EQ(whole.size(), want.size());
        for (std::size_t slot = 0; slot < want.size(); ++slot) {
            ASSERT_EQ(std::bit_cast<std::uint64_t>(whole[slot]),
                      std::bit_cast<std::uint64_t>(want[slot]))
                << "record " << n << " slot " << slot;
            ASSERT_EQ(std::bit_cast<std::uint64_t>(table.Value(n, static_cast<int>(slot))),
                      std::bit_cast<std::uint64_t>(want[slot]))
                << "record " << n << " slot " << slot;
        }
    }
}

}  // namespace orvanta::testing
