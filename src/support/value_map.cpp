#include "support/value_map.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

#include "support/huge_pages.h"

namespace qiml {
namespace {

constexpr std::size_t kFirstCapacity = 16;
// Slots hold 32 bits of position, and positions come from 32 hash bits.
constexpr std::size_t kLargestCapacity = std::size_t{1} << 32;

// At most three quarters full: with linear probing a miss then reads about
// eight slots, one cache line, where seven eighths would read four lines.
// Slots are small, so the spare quarter costs little.
std::size_t fill_limit(std::size_t capacity) { return capacity - capacity / 4; }

// The first empty slot of the probe sequence of `hash`.
std::size_t empty_slot(const std::vector<std::uint64_t>& slots, std::size_t mask, std::uint32_t hash) {
    std::size_t i = hash & mask;
    while (slots[i] != 0) i = (i + 1) & mask;
    return i;
}

std::size_t capacity_for(std::size_t count) {
    std::size_t capacity = kFirstCapacity;
    while (fill_limit(capacity) < count) {
        if (capacity >= kLargestCapacity) throw std::length_error("ValueMap: too many keys");
        capacity *= 2;
    }
    return capacity;
}

}  // namespace

ValueMap::ValueMap(ValueMap&& other) noexcept
    : hash_(other.hash_),
      entries_(std::move(other.entries_)),
      slots_(std::move(other.slots_)),
      mask_(std::exchange(other.mask_, 0)),
      grow_at_(std::exchange(other.grow_at_, 0)) {
    other.entries_.clear();
    other.slots_.clear();
}

ValueMap& ValueMap::operator=(ValueMap&& other) noexcept {
    if (this != &other) {
        hash_ = other.hash_;
        entries_ = std::move(other.entries_);
        slots_ = std::move(other.slots_);
        mask_ = std::exchange(other.mask_, 0);
        grow_at_ = std::exchange(other.grow_at_, 0);
        other.entries_.clear();
        other.slots_.clear();
    }
    return *this;
}

void ValueMap::clear() noexcept {
    entries_.clear();
    std::fill(slots_.begin(), slots_.end(), 0);
}

void ValueMap::reserve(size_type count) {
    if (count > grow_at_) rebuild_slots(capacity_for(count));
    if (count > entries_.capacity()) reserve_large(entries_, count);
}

Text& ValueMap::at(std::string_view key) {
    const std::size_t position = locate(key, hash_of(key));
    if (position == kMissing) throw std::out_of_range("ValueMap::at: no such key");
    return entries_[position].second;
}

const Text& ValueMap::at(std::string_view key) const {
    const std::size_t position = locate(key, hash_of(key));
    if (position == kMissing) throw std::out_of_range("ValueMap::at: no such key");
    return entries_[position].second;
}

std::size_t ValueMap::append_after_growing(Text key, std::uint32_t hash) {
    if (entries_.size() >= grow_at_) rebuild_slots(capacity_for(entries_.size() + 1));
    const std::size_t i = empty_slot(slots_, mask_, hash);
    entries_.emplace_back(std::move(key), Text());
    slots_[i] = make_slot(hash, entries_.size() - 1);
    return entries_.size() - 1;
}

// Slots carry their hash bits, so growing re-places them without reading a
// single key.
void ValueMap::rebuild_slots(std::size_t capacity) {
    std::vector<std::uint64_t> grown;
    reserve_large(grown, capacity);
    grown.assign(capacity, 0);
    const std::size_t mask = capacity - 1;
    for (const std::uint64_t slot : slots_) {
        if (slot == 0) continue;
        grown[empty_slot(grown, mask, static_cast<std::uint32_t>(slot >> 32))] = slot;
    }
    slots_ = std::move(grown);
    mask_ = mask;
    grow_at_ = fill_limit(capacity);
}

}  // namespace qiml
