// Decoded records of one frame kind. Records are numbered from 1; the table grows as frames
// come and every appended record starts fresh (all values 0, both texts empty).
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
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
    std::int32_t Count() const { return count_; }

    // Starts a new batch: Count becomes 0 and the memory of the old records is released.
    void ResetCount();
    // Adds a fresh record and returns its number (the new Count).
    std::int32_t AppendRecord();
    // Moves every record of `other` behind the records of this table; `other` ends empty.
    void AppendTable(RecordTable&& other);

    // Record n, 1 <= n <= Count (checked with assert only; callers keep to the range).
    double Value(std::int32_t n, int slot) const { return ValuesOf(n)[slot]; }
    void SetValue(std::int32_t n, int slot, double value) { ValuesOf(n)[slot] = value; }
    std::span<const double> Values(std::int32_t n) const;
    // The values of record n for writing, e.g. by a decoder that fills every slot at once.
    std::span<double> MutableValues(std::int32_t n) {
        return {ValuesOf(n), static_cast<std::size_t>(slotCount_)};
    }
    std::string_view RxTimeLine(std::int32_t n) const;
    std::string_view SatTime(std::int32_t n) const;
    void SetRxTimeLine(std::int32_t n, std::string_view text);
    void SetSatTime(std::int32_t n, std::string_view text);

    // Bytes held by the records (values, texts and bookkeeping), for the memory figures.
    std::size_t MemoryBytes() const;

  private:
    // Records live in fixed blocks that never move, so growing never copies what was decoded
    // and every block starts zeroed by the system.
    class Block {
      public:
        explicit Block(std::size_t bytes);
        ~Block();
        Block(const Block&) = delete;
        Block& operator=(const Block&) = delete;
        char* Data() const { return data_; }
        std::size_t Bytes() const { return bytes_; }

      private:
        char* data_ = nullptr;
        std::size_t bytes_ = 0;
        std::size_t mapped_ = 0;
    };
    struct TextRef {
        const char* data = nullptr;
        std::uint32_t length = 0;
    };
    struct RecordTexts {
        TextRef rxTimeLine;
        TextRef satTime;
    };
    static constexpr int kRecordsPerBlockShift = 13;  // 8192 records a block
    static constexpr std::size_t kRecordsPerBlock = std::size_t{1} << kRecordsPerBlockShift;
    static constexpr std::size_t kTextBlockBytes = std::size_t{2} << 20;

    double* ValuesOf(std::int32_t n) const {
        assert(n >= 1 && n <= count_);
        const auto index = static_cast<std::size_t>(n - 1);
        const Block& block = *blocks_[index >> kRecordsPerBlockShift];
        const std::size_t within = index & (kRecordsPerBlock - 1);
        return reinterpret_cast<double*>(block.Data()) +
               within * static_cast<std::size_t>(slotCount_);
    }
    RecordTexts& TextsOf(std::int32_t n) const;
    TextRef Store(std::string_view text);

    std::string name_;
    int slotCount_;
    std::int32_t count_ = 0;
    std::vector<std::unique_ptr<Block>> blocks_;      // values and text references
    std::vector<std::unique_ptr<Block>> textBlocks_;  // characters of every text
    std::size_t textUsed_ = 0;                        // bytes used in the last text block
};

}  // namespace orvanta
