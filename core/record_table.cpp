#include "core/record_table.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace orvanta {

namespace {

#if defined(__linux__)
constexpr std::size_t kHugePage = std::size_t{2} << 20;
#endif

}  // namespace

// Blocks come straight from the system as zeroed pages. On Linux they are aligned to 2 MiB and
// marked for huge pages, which makes first touching them several times cheaper.
RecordTable::Block::Block(std::size_t bytes) : bytes_(bytes) {
#if defined(__linux__)
    mapped_ = bytes + kHugePage;
    void* raw = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) {
        throw std::bad_alloc();
    }
    auto* base = static_cast<char*>(raw);
    const std::size_t misalignment = reinterpret_cast<std::uintptr_t>(base) % kHugePage;
    const std::size_t head = misalignment == 0 ? 0 : kHugePage - misalignment;
    if (head > 0) {
        munmap(base, head);
    }
    const std::size_t tail = mapped_ - head - bytes;
    if (tail > 0) {
        munmap(base + head + bytes, tail);
    }
    data_ = base + head;
    mapped_ = bytes;
    if (bytes >= kHugePage) {
        madvise(data_, bytes, MADV_HUGEPAGE);
    }
#if defined(MADV_POPULATE_WRITE)
    // The part after the last whole huge page gets small pages, and a fault per small page
    // costs far more than the zeroing it does (most of all in virtual machines): that part
    // (under 2 MiB) is made resident in one call instead. Older kernels refuse the advice;
    // the pages then come one fault at a time.
    const std::size_t hugeBytes = bytes - bytes % kHugePage;
    if (hugeBytes < bytes) {
        madvise(data_ + hugeBytes, bytes - hugeBytes, MADV_POPULATE_WRITE);
    }
#endif
#else
    data_ = static_cast<char*>(std::calloc(bytes, 1));
    if (data_ == nullptr) {
        throw std::bad_alloc();
    }
#endif
}

RecordTable::Block::~Block() {
#if defined(__linux__)
    munmap(data_, mapped_);
#else
    std::free(data_);
#endif
}

RecordTable::RecordTable(std::string name, int slotCount)
    : name_(std::move(name)), slotCount_(slotCount) {}

void RecordTable::ResetCount() {
    count_ = 0;
    blocks_.clear();
    textBlocks_.clear();
    textUsed_ = 0;
}

std::int32_t RecordTable::AppendRecord() {
    if (static_cast<std::size_t>(count_) == blocks_.size() * kRecordsPerBlock) {
        const std::size_t perRecord =
            static_cast<std::size_t>(slotCount_) * sizeof(double) + sizeof(RecordTexts);
        blocks_.push_back(std::make_unique<Block>(perRecord * kRecordsPerBlock));
    }
    return ++count_;
}

void RecordTable::AppendTable(RecordTable&& other) {
    assert(other.slotCount_ == slotCount_);
    if (&other == this) {
        return;
    }
    if (count_ == 0) {
        count_ = other.count_;
        blocks_ = std::move(other.blocks_);
        textBlocks_ = std::move(other.textBlocks_);
        textUsed_ = other.textUsed_;
    } else {
        for (std::int32_t n = 1; n <= other.count_; ++n) {
            const std::int32_t to = AppendRecord();
            std::memcpy(ValuesOf(to), other.ValuesOf(n),
                        static_cast<std::size_t>(slotCount_) * sizeof(double));
            SetRxTimeLine(to, other.RxTimeLine(n));
            SetSatTime(to, other.SatTime(n));
        }
    }
    other.ResetCount();
}

RecordTable::RecordTexts& RecordTable::TextsOf(std::int32_t n) const {
    assert(n >= 1 && n <= count_);
    const auto index = static_cast<std::size_t>(n - 1);
    const Block& block = *blocks_[index >> kRecordsPerBlockShift];
    const std::size_t within = index & (kRecordsPerBlock - 1);
    char* textsArea =
        block.Data() + kRecordsPerBlock * static_cast<std::size_t>(slotCount_) * sizeof(double);
    return reinterpret_cast<RecordTexts*>(textsArea)[within];
}

std::span<const double> RecordTable::Values(std::int32_t n) const {
    return {ValuesOf(n), static_cast<std::size_t>(slotCount_)};
}

RecordTable::TextRef RecordTable::Store(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    if (textBlocks_.empty() || textUsed_ + text.size() > textBlocks_.back()->Bytes()) {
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

std::size_t RecordTable::MemoryBytes() const {
    std::size_t bytes = 0;
    for (const auto& block : blocks_) {
        bytes += block->Bytes();
    }
    for (const auto& block : textBlocks_) {
        bytes += block->Bytes();
    }
    return bytes;
}

}  // namespace orvanta
