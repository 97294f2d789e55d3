// Records of chosen values for tests that need values no frame decodes to: the decoder keeps
// a record's values themselves as its bytes (one double a slot), and SetValue writes one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "core/record_table.h"

namespace orvanta::testing {

class StoredValues final : public RecordDecoder {
  public:
    explicit StoredValues(int slotCount) : slots_(static_cast<std::size_t>(slotCount)) {}
    std::size_t RawBytes() const override { return slots_ * sizeof(double); }
    void DecodeAll(const std::uint8_t* raw, std::span<double> values) const override {
        std::memcpy(values.data(), raw, RawBytes());
    }
    double DecodeSlot(const std::uint8_t* raw, int slot) const override {
        double value = 0;
        std::memcpy(&value, raw + static_cast<std::size_t>(slot) * sizeof(double), sizeof value);
        return value;
    }

  private:
    std::size_t slots_;
};

inline void SetValue(RecordTable& table, std::int32_t n, int slot, double value) {
    std::memcpy(table.MutableRaw(n).data() + static_cast<std::size_t>(slot) * sizeof(double),
                &value, sizeof value);
}

}  // namespace orvanta::testing
