#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "support/seeded_hash.h"
#include "support/text.h"

namespace qiml {

// The walk of the circular-reference check: from a key, follow the values
// that are themselves keys of the map until a key without a value, a value
// that names no key, or a key met before. The walk from a key has one of
// three ends: clear, back to the key itself (it lies on a loop), or into a
// loop entered at some other key. Those ends are remembered for every key a
// walk passes, so that many walks over one unchanging map cost time linear in
// the map rather than in the sum of their lengths.
class ReferenceWalkMemo {
public:
    // The key the walk from `key` meets twice, or nothing when it ends clear.
    // The view points into `map`, which must not change while the memo is used.
    std::optional<std::string_view> repeated_key(std::string_view key, const TextMap<Text>& map);

private:
    enum class End : std::uint8_t { Clear, OnLoop, IntoLoop };
    struct Outcome {
        End end;
        std::string_view entry;  // for IntoLoop: the first key of the loop reached
    };
    static std::optional<std::string_view> answer(std::string_view key, const Outcome& outcome);
    void remember(const std::vector<std::string_view>& keys, std::size_t from, std::size_t to,
                  Outcome outcome);

    // Keyed by views of the map's keys.
    std::unordered_map<std::string_view, Outcome, SeededTextHash, TextEqual> known_;
};

}  // namespace qiml
