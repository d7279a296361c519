#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "support/seeded_hash.h"
#include "support/text.h"
#include "support/value_map.h"

namespace qiml {

// The walk of the circular-reference check: from a key, follow the values
// that are themselves keys of the map until a key without a value, a value
// that names no key, or a key met before. The walk from a key has one of
// three ends: clear, back to the key itself (it lies on a loop), or into a
// loop entered at some other key. Those ends are remembered for every key a
// walk passes, so that many walks over one unchanging map cost time linear in
// the map rather than in the sum of their lengths.
//
// A memo made for a batch first finds, in one pass over the map, the keys
// whose value names a key at all; a walk from any other key ends clear at
// once, without touching the map. That pass pays off over many walks; a memo
// for a single walk skips it.
class ReferenceWalkMemo {
public:
    enum class Use : std::uint8_t { SingleWalk, Batch };
    explicit ReferenceWalkMemo(Use use = Use::SingleWalk) : use_(use) {}

    // The key the walk from `key` meets twice, or nothing when it ends clear.
    // The view points into `map`, which must be the same unchanged map for
    // every call on one memo.
    std::optional<std::string_view> repeated_key(std::string_view key, const ValueMap& map);

private:
    // Fills leaving_ with the keys whose value is a key of `map`.
    void find_leaving_keys(const ValueMap& map);

    enum class End : std::uint8_t { Clear, OnLoop, IntoLoop };
    struct Outcome {
        End end;
        std::string_view entry;  // for IntoLoop: the first key of the loop reached
    };
    static std::optional<std::string_view> answer(std::string_view key, const Outcome& outcome);
    void remember(const std::vector<std::string_view>& keys, std::size_t from, std::size_t to,
                  Outcome outcome);

    Use use_;
    bool scanned_ = false;
    // Keyed by views of the map's keys.
    std::unordered_set<std::string_view, SeededTextHash, TextEqual> leaving_;
    std::unordered_map<std::string_view, Outcome, SeededTextHash, TextEqual> known_;
};

}  // namespace qiml
