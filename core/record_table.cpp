/*
 * Stores RecordTable's records in fixed-size Blocks of zeroed system memory, addressed by record
 * number. Their texts are copied into separate text Blocks, filled front to back and referenced by
 * pointer and length. Blocks never move and are freed only by ResetCount, so every returned view
 * stays valid until then. AppendTable either takes over another table's blocks or copies its
 * records one by one.
 */
#include "core/record_table.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#elif defined(_WIN32)
#include <windows.h>
#endif

namespace orvanta {

namespace {

#if defined(__linux__)
constexpr std::size_t kHugePage = std::size_t{2} << 20;
#endif

}  // namespace

// Blocks come straight from the system as zeroed pages. On Linux they are mapped in whole
// 2 MiB units, aligned, and marked for huge pages: a fault then brings 2 MiB at once, and the
// records written in it cost no further faults or TLB misses, which matters most in virtual
// machines. What a block does not use of its last unit is never touched, so it never becomes
// resident. On Windows they are committed pages of their own, which likewise take memory only
// where they are written.
RecordTable::Block::Block(std::size_t bytes) : bytes_(bytes) {
#if defined(__linux__)
    // For example, a request for 3 MiB rounds to 4 MiB of units and maps 6 MiB. The extra 2 MiB
    // guarantees that a 2 MiB-aligned start lies inside the mapping.
    const std::size_t units = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    mapped_ = units + kHugePage;
    void* raw = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) {
        throw std::bad_alloc();
    }
    auto* base = static_cast<char*>(raw);
    const std::size_t misalignment = reinterpret_cast<std::uintptr_t>(base) % kHugePage;
    // If the mapping starts 0.5 MiB past a boundary, head is 1.5 MiB and tail is 6 - 1.5 - 4 = 0.5
    // MiB. Both are unmapped, leaving only the aligned units, which the destructor later unmaps.
    const std::size_t head = misalignment == 0 ? 0 : kHugePage - misalignment;
    if (head > 0) {
        munmap(base, head);
    }
    const std::size_t tail = mapped_ - head - units;
    if (tail > 0) {
        munmap(base + head + units, tail);
    }
    data_ = base + head;
    mapped_ = units;
    madvise(data_, units, MADV_HUGEPAGE);
#elif defined(_WIN32)
    data_ =
        static_cast<char*>(VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (data_ == nullptr) {
        throw std::bad_alloc();
    }
#else
    // The fallback zeroes memory with calloc, so on every platform a block reads as 0 when it is
    // handed out.
    data_ = static_cast<char*>(std::calloc(bytes, 1));
    if (data_ == nullptr) {
        throw std::bad_alloc();
    }
#endif
}

RecordTable::Block::~Block() {
#if defined(__linux__)
    munmap(data_, mapped_);
#elif defined(_WIN32)
    VirtualFree(data_, 0, MEM_RELEASE);
#else
    std::free(data_);
#endif
}

// The texts start at the next multiple of 8 so that their pointers are aligned; 45 frame bytes put
// them at offset 48, followed by the two TextRefs.
RecordTable::RecordTable(std::string name, int slotCount, const RecordDecoder& decoder)
    : name_(std::move(name)),
      slotCount_(slotCount),
      decoder_(&decoder),
      dataBytes_(decoder.RawBytes()),
      textsAt_((dataBytes_ + 7) / 8 * 8),
      recordBytes_(textsAt_ + sizeof(RecordTexts)) {}

void RecordTable::ResetCount() {
    count_ = 0;
    // Freeing the blocks invalidates every view returned by RxTimeLine, SatTime and Station.
    blocks_.clear();
    textBlocks_.clear();
    textUsed_ = 0;
    stations_.clear();
}

std::int32_t RecordTable::AppendRecord() {
    // A new block is needed once the existing ones are full, for example at count 32768 with one
    // block. The block's zeroed memory is what makes the new record start with all bytes 0 and
    // empty texts.
    if (static_cast<std::size_t>(count_) == blocks_.size() * kRecordsPerBlock) {
        blocks_.push_back(std::make_unique<Block>(recordBytes_ * kRecordsPerBlock));
    }
    return ++count_;
}

void RecordTable::AppendTable(RecordTable&& other) {
    assert(other.slotCount_ == slotCount_ && other.decoder_ == decoder_);
    if (&other == this) {
        return;
    }
    // An empty table takes the other's blocks whole. The asserted equal decoder gives both tables
    // the same record layout, and moving the unique_ptrs leaves every text pointer valid.
    if (count_ == 0) {
        count_ = other.count_;
        blocks_ = std::move(other.blocks_);
        textBlocks_ = std::move(other.textBlocks_);
        textUsed_ = other.textUsed_;
        stations_ = std::move(other.stations_);
    } else {
        std::size_t station = 0;
        // Otherwise each record is copied and its texts are stored again here, because the other
        // table's text blocks are freed by ResetCount below. stations_ is sorted, so one index
        // walks it in step with n. SetStation's newest-record rule holds because `to` was just
        // appended.
        for (std::int32_t n = 1; n <= other.count_; ++n) {
            const std::int32_t to = AppendRecord();
            std::memcpy(RecordOf(to), other.RecordOf(n), dataBytes_);
            SetRxTimeLine(to, other.RxTimeLine(n));
            SetSatTime(to, other.SatTime(n));
            if (station < other.stations_.size() && other.stations_[station].first == n) {
                const TextRef ref = other.stations_[station++].second;
                SetStation(to, {ref.data, ref.length});
            }
        }
    }
    other.ResetCount();
}

RecordTable::RecordTexts& RecordTable::TextsOf(std::int32_t n) const {
    return *reinterpret_cast<RecordTexts*>(RecordOf(n) + textsAt_);
}

void RecordTable::ReadValues(std::int32_t n, std::span<double> values) const {
    assert(values.size() >= static_cast<std::size_t>(slotCount_));
    const auto slots = static_cast<std::size_t>(slotCount_);
    // DecodeAll expects every value to be 0 on entry, so the values are zeroed first; only the
    // first SlotCount of them are touched.
    std::fill_n(values.begin(), slots, 0.0);
    decoder_->DecodeAll(RecordOf(n), values.first(slots));
}

std::vector<double> RecordTable::Values(std::int32_t n) const {
    std::vector<double> values(static_cast<std::size_t>(slotCount_));
    ReadValues(n, values);
    return values;
}

RecordTable::TextRef RecordTable::Store(std::string_view text) {
    if (text.empty()) {
        // Empty text takes no space and gives a null reference, which reads back as an empty view.
        return {};
    }
    if (textBlocks_.empty() || textUsed_ + text.size() > textBlocks_.back()->Bytes()) {
        // A text longer than 2 MiB gets a block of its own size. Whatever space the previous block
        // had left is abandoned.
        textBlocks_.push_back(std::make_unique<Block>(std::max(kTextBlockBytes, text.size())));
        textUsed_ = 0;
    }
    char* at = textBlocks_.back()->Data() + textUsed_;
    std::memcpy(at, text.data(), text.size());
    textUsed_ += text.size();
    return {at, static_cast<std::uint32_t>(text.size())};
}

std::string_view RecordTable::RxTimeLine(std::int32_t n) const {
    const TextRef ref = TextsOf(n).rxTimeLine;
    return {ref.data, ref.length};
}

std::string_view RecordTable::SatTime(std::int32_t n) const {
    const TextRef ref = TextsOf(n).satTime;
    return {ref.data, ref.length};
}

void RecordTable::SetRxTimeLine(std::int32_t n, std::string_view text) {
    TextsOf(n).rxTimeLine = Store(text);
}

void RecordTable::SetSatTime(std::int32_t n, std::string_view text) {
    TextsOf(n).satTime = Store(text);
}

std::string_view RecordTable::Station(std::int32_t n) const {
    // This is a binary search on record number, which works because stations_ is kept in rising
    // order. A record with no entry has no station.
    const auto at = std::lower_bound(stations_.begin(), stations_.end(), n,
                                     [](const std::pair<std::int32_t, TextRef>& entry,
                                        std::int32_t k) { return entry.first < k; });
    if (at == stations_.end() || at->first != n) {
        return {};
    }
    return {at->second.data, at->second.length};
}

void RecordTable::SetStation(std::int32_t n, std::string_view text) {
    assert(stations_.empty() || stations_.back().first <= n);
    // Setting the newest record again replaces its text, and an empty text drops its entry. The
    // old characters stay unused in their text block.
    if (!stations_.empty() && stations_.back().first == n) {
        stations_.back().second = Store(text);
        if (text.empty()) {
            stations_.pop_back();
        }
        return;
    }
    if (!text.empty()) {
        stations_.emplace_back(n, Store(text));
    }
}

std::size_t RecordTable::MemoryBytes() const {
    std::size_t bytes = 0;
    for (const auto& block : blocks_) {
        // This counts the requested block sizes, not their rounding up to whole 2 MiB units on
        // Linux, and not the stations_ vector.
        bytes += block->Bytes();
    }
    for (const auto& block : textBlocks_) {
        bytes += block->Bytes();
    }
    return bytes;
}

}  // namespace orvanta
