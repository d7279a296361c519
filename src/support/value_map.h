#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "support/seeded_hash.h"
#include "support/short_bytes.h"
#include "support/text.h"

namespace qiml {

// The value map of an evaluation: Text keys to Text values, open-addressed.
//
// The pairs lie in one dense vector in the order they were added, and a
// separate table of 8-byte slots finds them: each slot holds 32 bits of the
// key's hash beside the pair's position, so a probe compares key bytes only
// when those bits match, and eight slots share a cache line. Compared with
// pairs stored in the slots themselves, the table stays small (no room for
// 32-byte pairs wasted on empty slots), filling and walking the map reads
// memory in order, and growing it moves 8-byte slots, not pairs. Nothing is
// ever removed, so the dense order needs no holes or tombstones.
//
// Unlike a node map, adding a key may move every pair: no reference, view of
// an inline key or value, or iterator may be held across an insertion. Keys
// are writable through an iterator but must never be changed. Iteration
// order is not part of the contract.
class ValueMap {
public:
    using key_type = Text;
    using mapped_type = Text;
    using value_type = std::pair<Text, Text>;
    using size_type = std::size_t;
    using iterator = std::vector<value_type>::iterator;
    using const_iterator = std::vector<value_type>::const_iterator;

    ValueMap() = default;
    ValueMap(const ValueMap&) = default;
    ValueMap& operator=(const ValueMap&) = default;
    // The source is left empty (its key stays, as a node map's would).
    ValueMap(ValueMap&& other) noexcept;
    ValueMap& operator=(ValueMap&& other) noexcept;

    iterator begin() noexcept { return entries_.begin(); }
    iterator end() noexcept { return entries_.end(); }
    const_iterator begin() const noexcept { return entries_.begin(); }
    const_iterator end() const noexcept { return entries_.end(); }
    const_iterator cbegin() const noexcept { return entries_.cbegin(); }
    const_iterator cend() const noexcept { return entries_.cend(); }

    size_type size() const noexcept { return entries_.size(); }
    bool empty() const noexcept { return entries_.empty(); }
    void clear() noexcept;
    // Room for `count` keys in all without growing.
    void reserve(size_type count);

    iterator find(std::string_view key) { return at_position(locate(key, hash_of(key))); }
    const_iterator find(std::string_view key) const { return at_position(locate(key, hash_of(key))); }
    bool contains(std::string_view key) const { return locate(key, hash_of(key)) != kMissing; }
    size_type count(std::string_view key) const { return contains(key) ? 1 : 0; }
    // Throws std::out_of_range for a missing key.
    Text& at(std::string_view key);
    const Text& at(std::string_view key) const;

    // The value is made before the key goes in: it may be a text of this
    // very map, which the insertion could move.
    template <class K, class V>
    std::pair<iterator, bool> insert_or_assign(K&& key, V&& value) {
        Text made(std::forward<V>(value));
        auto [position, added] = insert_key(std::forward<K>(key));
        entries_[position].second = std::move(made);
        return {entries_.begin() + static_cast<std::ptrdiff_t>(position), added};
    }
    // Leaves an existing key's value alone. The value is taken by value (see
    // insert_or_assign), so an rvalue is consumed even then.
    template <class K>
    std::pair<iterator, bool> try_emplace(K&& key, Text value) {
        auto [position, added] = insert_key(std::forward<K>(key));
        if (added) entries_[position].second = std::move(value);
        return {entries_.begin() + static_cast<std::ptrdiff_t>(position), added};
    }
    template <class K>
    std::pair<iterator, bool> emplace(K&& key, Text value) {
        return try_emplace(std::forward<K>(key), std::move(value));
    }

    const SeededTextHash& hash_function() const noexcept { return hash_; }
    // The hash bits a slot keeps; tests use it to find keys that share them.
    std::uint32_t hash_of(std::string_view key) const {
        return static_cast<std::uint32_t>(keyed_hash(key, hash_.key));
    }

private:
    static constexpr std::size_t kMissing = ~std::size_t{0};
    // Slot: hash bits above, position + 1 below; 0 is empty.
    static std::uint64_t make_slot(std::uint32_t hash, std::size_t position) {
        return (std::uint64_t{hash} << 32) | static_cast<std::uint32_t>(position + 1);
    }

    // Where the probe for `key` ends: the position of its pair, or kMissing
    // with `slot` the empty slot it would take. The slots must exist.
    struct Probe {
        std::size_t slot;
        std::size_t position;
    };
    Probe probe(std::string_view key, std::uint32_t hash) const {
        for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
            const std::uint64_t slot = slots_[i];
            if (slot == 0) return {i, kMissing};
            if (static_cast<std::uint32_t>(slot >> 32) != hash) continue;
            const std::size_t position = static_cast<std::uint32_t>(slot) - 1;
            if (same_bytes(entries_[position].first.view(), key)) return {i, position};
        }
    }
    // The position in entries_ of `key`, or kMissing.
    std::size_t locate(std::string_view key, std::uint32_t hash) const {
        return slots_.empty() ? kMissing : probe(key, hash).position;
    }
    iterator at_position(std::size_t position) {
        return position == kMissing ? entries_.end() : entries_.begin() + static_cast<std::ptrdiff_t>(position);
    }
    const_iterator at_position(std::size_t position) const {
        return position == kMissing ? entries_.end() : entries_.begin() + static_cast<std::ptrdiff_t>(position);
    }

    // The position of `key`, added with an empty value when missing, and
    // whether it was added.
    template <class K>
    std::pair<std::size_t, bool> insert_key(K&& key) {
        const std::string_view view(key);
        const std::uint32_t hash = hash_of(view);
        if (!slots_.empty()) {
            const Probe found = probe(view, hash);
            if (found.position != kMissing) return {found.position, false};
            if (entries_.size() < grow_at_) {
                // The pair first: a slot never names a pair that failed to be added.
                entries_.emplace_back(Text(std::forward<K>(key)), Text());
                slots_[found.slot] = make_slot(hash, entries_.size() - 1);
                return {entries_.size() - 1, true};
            }
        }
        return {append_after_growing(Text(std::forward<K>(key)), hash), true};
    }
    // The slow path of insert_key: the table is full (or not made yet).
    std::size_t append_after_growing(Text key, std::uint32_t hash);
    void rebuild_slots(std::size_t capacity);

    SeededTextHash hash_;
    std::vector<value_type> entries_;
    std::vector<std::uint64_t> slots_;  // empty until the first key
    std::size_t mask_ = 0;
    std::size_t grow_at_ = 0;  // entries_.size() at which the slots must grow
};

}  // namespace qiml
