#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "support/seeded_hash.h"

namespace qiml::pipeline::utils {

// A cycle of more names than this is reported with its first ones, "...",
// and the name it returns to: the full path of every alias on a cycle of n
// aliases would make n reports of n names each.
inline constexpr std::size_t kReportedCycleNames = 32;

// The `count` names given by `name_at(i)` joined by " -> ", then `repeated`:
// the path of a cycle that returns to `repeated`, shortened past
// kReportedCycleNames names (only the names shown are asked for).
inline std::string cycle_path_text(std::size_t count, const auto& name_at, std::string_view repeated) {
    std::string path;
    const std::size_t shown = count > kReportedCycleNames ? kReportedCycleNames - 1 : count;
    for (std::size_t i = 0; i < shown; ++i) {
        path += name_at(i);
        path += " -> ";
    }
    if (shown < count) path += "... -> ";
    path += repeated;
    return path;
}

// The alias names followed so far in one resolution of a type name, in the
// order they were followed; cycles are found by looking a name up here.
// Names are views into the registry (or the caller's texts), which outlive
// one resolution. Typical chains are a name or two long, so the first
// entries live inside the object and nothing is allocated; a long chain
// spills to the heap and gains a position index, so each step stays O(1).
class AliasTrail {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    AliasTrail() = default;
    AliasTrail(const AliasTrail&) = delete;
    AliasTrail& operator=(const AliasTrail&) = delete;

    std::size_t size() const { return size_; }
    std::string_view operator[](std::size_t i) const { return i < kInline ? inline_[i] : spill_[i - kInline]; }

    // The position of the first occurrence of `name`, or npos.
    std::size_t find(std::string_view name) const {
        if (index_) {
            auto it = index_->find(name);
            return it == index_->end() ? npos : it->second;
        }
        for (std::size_t i = 0; i < size_; ++i) {
            if ((*this)[i] == name) return i;
        }
        return npos;
    }

    void push(std::string_view name) {
        if (size_ < kInline) {
            inline_[size_] = name;
        } else {
            spill_.push_back(name);
        }
        ++size_;
        if (!index_ && size_ > kIndexFrom) {
            index_.emplace();
            index_->reserve(2 * size_);
            for (std::size_t i = size_; i-- > 0;) (*index_)[(*this)[i]] = i;
        } else if (index_) {
            index_->try_emplace(name, size_ - 1);  // the first occurrence keeps its place
        }
    }

    void pop() {
        if (size_ == 0) return;
        const std::string_view last = (*this)[size_ - 1];
        if (index_) {
            auto it = index_->find(last);
            if (it != index_->end() && it->second == size_ - 1) index_->erase(it);
        }
        if (size_ > kInline) spill_.pop_back();
        --size_;
    }

    // The names from position `from` to the end, then `repeated`, joined by
    // " -> " (shortened as cycle_path_text says): the path of a cycle that
    // returns to `repeated`.
    std::string cycle_path(std::size_t from, std::string_view repeated) const {
        return cycle_path_text(size_ - from, [&](std::size_t i) { return (*this)[from + i]; }, repeated);
    }

private:
    static constexpr std::size_t kInline = 8;
    static constexpr std::size_t kIndexFrom = 16;

    std::array<std::string_view, kInline> inline_{};
    std::size_t size_ = 0;
    std::vector<std::string_view> spill_;
    std::optional<std::unordered_map<std::string_view, std::size_t, SeededTextHash, TextEqual>> index_;
};

}  // namespace qiml::pipeline::utils
