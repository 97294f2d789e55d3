// Decoded records of one frame kind. Records are numbered from 1; the table grows as frames
// come and every appended record starts fresh (all values 0, both texts empty).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvanta {

class RecordTable {
  public:
    RecordTable(std::string name, int slotCount);

    const std::string& Name() const { return name_; }
    int SlotCount() const { return slotCount_; }
    std::int32_t Count() const { return static_cast<std::int32_t>(texts_.size()); }

    // Starts a new batch: Count becomes 0 and the memory of the old records is released.
    void ResetCount();
    // Adds a fresh record and returns its number (the new Count).
    std::int32_t AppendRecord();
    // Moves every record of `other` behind the records of this table; `other` ends empty.
    void AppendTable(RecordTable&& other);
    void Reserve(std::size_t records);

    // Record n, 1 <= n <= Count (checked with assert only; callers keep to the range).
    double Value(std::int32_t n, int slot) const { return values_[Index(n, slot)]; }
    void SetValue(std::int32_t n, int slot, double value) { values_[Index(n, slot)] = value; }
    std::span<const double> Values(std::int32_t n) const;
    std::string_view RxTimeLine(std::int32_t n) const;
    std::string_view SatTime(std::int32_t n) const;
    void SetRxTimeLine(std::int32_t n, std::string_view text);
    void SetSatTime(std::int32_t n, std::string_view text);

    // Bytes held by the records (values, texts and bookkeeping), for the memory figures.
    std::size_t MemoryBytes() const;

  private:
    struct TextRef {
        std::uint64_t offset = 0;
        std::uint32_t length = 0;
    };
    struct RecordTexts {
        TextRef rxTimeLine;
        TextRef satTime;
    };
    std::size_t Index(std::int32_t n, int slot) const;
    std::string_view View(TextRef ref) const;
    TextRef Store(std::string_view text);

    std::string name_;
    int slotCount_;
    std::vector<double> values_;      // Count x slotCount, row-major
    std::vector<RecordTexts> texts_;  // one entry per record
    std::string arena_;               // characters of every text, back to back
};

}  // namespace orvanta
