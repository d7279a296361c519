#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "support/huge_pages.h"
#include "support/text.h"

namespace qiml {

// The line of the statement that last set each key. Nothing in an evaluation
// reads it back, so it is an append-only log (one push per assignment) rather
// than a second hash map that every assignment would have to insert into; the
// last entry of a key holds its line.
class KeyLineRecord {
public:
    void record(Text key, std::uint64_t line) { entries_.emplace_back(std::move(key), line); }
    void reserve(std::size_t count) { reserve_large(entries_, count); }

    std::optional<std::uint64_t> line_of(std::string_view key) const {
        for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
            if (it->first == key) return it->second;
        }
        return std::nullopt;
    }
    bool empty() const { return entries_.empty(); }

private:
    std::vector<std::pair<Text, std::uint64_t>> entries_;
};

}  // namespace qiml
