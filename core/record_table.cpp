#include "core/record_table.h"

#include <cassert>
#include <utility>

namespace orvanta {

RecordTable::RecordTable(std::string name, int slotCount)
    : name_(std::move(name)), slotCount_(slotCount) {}

void RecordTable::ResetCount() {
    std::vector<double>().swap(values_);
    std::vector<RecordTexts>().swap(texts_);
    std::string().swap(arena_);
}

std::int32_t RecordTable::AppendRecord() {
    values_.resize(values_.size() + static_cast<std::size_t>(slotCount_), 0.0);
    texts_.emplace_back();
    return Count();
}

void RecordTable::AppendTable(RecordTable&& other) {
    assert(other.slotCount_ == slotCount_);
    if (texts_.empty()) {
        values_ = std::move(other.values_);
        texts_ = std::move(other.texts_);
        arena_ = std::move(other.arena_);
    } else {
        const std::uint64_t shift = arena_.size();
        values_.insert(values_.end(), other.values_.begin(), other.values_.end());
        arena_.append(other.arena_);
        texts_.reserve(texts_.size() + other.texts_.size());
        for (RecordTexts t : other.texts_) {
            t.rxTimeLine.offset += shift;
            t.satTime.offset += shift;
            texts_.push_back(t);
        }
    }
    other.ResetCount();
}

void RecordTable::Reserve(std::size_t records) {
    values_.reserve(records * static_cast<std::size_t>(slotCount_));
    texts_.reserve(records);
}

std::size_t RecordTable::Index(std::int32_t n, int slot) const {
    assert(n >= 1 && n <= Count());
    assert(slot >= 0 && slot < slotCount_);
    return static_cast<std::size_t>(n - 1) * static_cast<std::size_t>(slotCount_) +
           static_cast<std::size_t>(slot);
}

std::span<const double> RecordTable::Values(std::int32_t n) const {
    return {values_.data() + Index(n, 0), static_cast<std::size_t>(slotCount_)};
}

std::string_view RecordTable::View(TextRef ref) const {
    return std::string_view(arena_).substr(ref.offset, ref.length);
}

RecordTable::TextRef RecordTable::Store(std::string_view text) {
    TextRef ref{arena_.size(), static_cast<std::uint32_t>(text.size())};
    arena_.append(text);
    return ref;
}

std::string_view RecordTable::RxTimeLine(std::int32_t n) const {
    assert(n >= 1 && n <= Count());
    return View(texts_[static_cast<std::size_t>(n - 1)].rxTimeLine);
}

std::string_view RecordTable::SatTime(std::int32_t n) const {
    assert(n >= 1 && n <= Count());
    return View(texts_[static_cast<std::size_t>(n - 1)].satTime);
}

void RecordTable::SetRxTimeLine(std::int32_t n, std::string_view text) {
    assert(n >= 1 && n <= Count());
    texts_[static_cast<std::size_t>(n - 1)].rxTimeLine = Store(text);
}

void RecordTable::SetSatTime(std::int32_t n, std::string_view text) {
    assert(n >= 1 && n <= Count());
    texts_[static_cast<std::size_t>(n - 1)].satTime = Store(text);
}

std::size_t RecordTable::MemoryBytes() const {
    return values_.capacity() * sizeof(double) + texts_.capacity() * sizeof(RecordTexts) +
           arena_.capacity();
}

}  // namespace orvanta
