// Records of one frame kind. Records are numbered from 1; the table grows as frames come and
// every appended record starts fresh (all values 0, both texts empty).
//
// A table keeps the bytes of the frame each record came from (a few dozen bytes instead of a
// double per slot) and decodes a value through its RecordDecoder whenever it is read. Big logs
// then cost a fraction of the memory, and storing a frame is one copy; the window shows one record
// at a time and the chart reads one slot of every record, which decoding on demand serves just as
// well.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvanta {

// Turns the kept bytes of a record back into its values. Decoding is a pure function of the
// bytes, so a value reads the same however often and whenever it is read.
class RecordDecoder {
  public:
    virtual ~RecordDecoder() = default;
    // Bytes kept per record: the first RawBytes() bytes of the frame buffer, which hold every
    // byte the decoder reads.
    virtual std::size_t RawBytes() const = 0;
    // Every slot of a record into `values` (one per slot, all 0 on entry); a slot no field
    // fills stays 0.
    virtual void DecodeAll(const std::uint8_t* raw, std::span<double> values) const = 0;
    // One slot of a record; 0 for a slot no field fills.
    virtual double DecodeSlot(const std::uint8_t* raw, int slot) const = 0;
};

class RecordTable {
  public:
    // Records keep frame bytes (MutableRaw) and read their values through `decoder`, which
    // must outlive the table.
    RecordTable(std::string name, int slotCount, const RecordDecoder& decoder);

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
    double Value(std::int32_t n, int slot) const {
        assert(slot >= 0 && slot < slotCount_);
        return decoder_->DecodeSlot(RecordOf(n), slot);
    }
    // Every value of record n into `values` (at least SlotCount of them).
    void ReadValues(std::int32_t n, std::span<double> values) const;
    std::vector<double> Values(std::int32_t n) const;

    // The frame bytes record n keeps (the decoder's RawBytes() bytes), to write and to read.
    std::span<std::uint8_t> MutableRaw(std::int32_t n) { return {RecordOf(n), dataBytes_}; }
    std::span<const std::uint8_t> Raw(std::int32_t n) const { return {RecordOf(n), dataBytes_}; }
    // How many bytes may be read from Raw(n).data() on: up to the end of the last record
    // stored in the same block (record n's own bytes and those of the records after it).
    std::size_t StoredBytesFrom(std::int32_t n) const {
        assert(n >= 1 && n <= count_);
        const auto index = static_cast<std::size_t>(n - 1);
        const std::size_t blockEnd =
            std::min(static_cast<std::size_t>(count_), (index | (kRecordsPerBlock - 1)) + 1);
        return (blockEnd - index) * recordBytes_;
    }
    // Record n keeps the first RawBytes() bytes of its frame's buffer.
    void KeepFrame(std::int32_t n, std::span<const std::uint8_t> frame) {
        const std::span<std::uint8_t> raw = MutableRaw(n);
        assert(frame.size() >= raw.size());
        std::copy_n(frame.begin(), raw.size(), raw.begin());
    }
    std::string_view RxTimeLine(std::int32_t n) const;
    std::string_view SatTime(std::int32_t n) const;
    void SetRxTimeLine(std::int32_t n, std::string_view text);
    void SetSatTime(std::int32_t n, std::string_view text);
    // The station that received record n's frame, when its source named one (another
    // station's frames); empty when unknown. Only records that have one keep it, so tables of
    // this station's frames cost nothing more.
    std::string_view Station(std::int32_t n) const;
    // Sets the station of the newest record (n == Count()).
    void SetStation(std::int32_t n, std::string_view text);
    // Whether any record has a station.
    bool AnyStation() const { return !stations_.empty(); }

    // Bytes held by the records (values, texts and bookkeeping), for the memory figures.
    std::size_t MemoryBytes() const;

  private:
    // Records live in fixed blocks that never move, so growing never copies what was decoded
    // and every block starts zeroed by the system. A record is its frame bytes, then
    // (at the next multiple of 8) its text references; records follow each other, so storing a
    // frame writes one stream of memory.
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
    static constexpr int kRecordsPerBlockShift = 15;  // 32768 records a block
    static constexpr std::size_t kRecordsPerBlock = std::size_t{1} << kRecordsPerBlockShift;
    static constexpr std::size_t kTextBlockBytes = std::size_t{2} << 20;

    std::uint8_t* RecordOf(std::int32_t n) const {
        assert(n >= 1 && n <= count_);
        const auto index = static_cast<std::size_t>(n - 1);
        const Block& block = *blocks_[index >> kRecordsPerBlockShift];
        const std::size_t within = index & (kRecordsPerBlock - 1);
        return reinterpret_cast<std::uint8_t*>(block.Data()) + within * recordBytes_;
    }
    RecordTexts& TextsOf(std::int32_t n) const;
    TextRef Store(std::string_view text);

    std::string name_;
    int slotCount_;
    const RecordDecoder* decoder_;
    std::size_t dataBytes_;    // frame bytes of one record
    std::size_t textsAt_;      // where its text references start
    std::size_t recordBytes_;  // the whole record
    std::int32_t count_ = 0;
    std::vector<std::unique_ptr<Block>> blocks_;      // records and their text references
    std::vector<std::unique_ptr<Block>> textBlocks_;  // characters of every text
    std::size_t textUsed_ = 0;                        // bytes used in the last text block
    // The records that have a station, by rising record number.
    std::vector<std::pair<std::int32_t, TextRef>> stations_;
};

}  // namespace orvanta
