#include "pipeline/executor_traits/reference_walk_memo.h"

#include <unordered_set>

namespace qiml {
namespace {

// A key of `map` equal to `text`, as a view of the map's own key text.
std::optional<std::string_view> key_of(const ValueMap& map, std::string_view text) {
    auto it = map.find(text);
    if (it == map.end()) return std::nullopt;
    return it->first.view();
}

// Walks shorter than this search their path linearly; longer ones index it.
constexpr std::size_t kLinearPathLimit = 16;

// A set of texts that may answer "maybe" for a text not in it, but never
// "no" for one in it: 16 bits per text and two probes, a small table that
// stays in cache where the map's own slots and pairs would not.
class TextFilter {
public:
    explicit TextFilter(std::size_t texts) {
        std::size_t bits = 64;
        while (bits < texts * 16) bits *= 2;
        words_.assign(bits / 64, 0);
        mask_ = bits - 1;
    }
    static std::uint64_t hash(std::string_view text) { return keyed_hash(text, kKey); }
    void add(std::string_view text) {
        const std::uint64_t h = hash(text);
        set(h & mask_);
        set((h >> 32) & mask_);
    }
    bool may_hold(std::uint64_t h) const { return test(h & mask_) && test((h >> 32) & mask_); }

private:
    static constexpr std::uint64_t kKey = 0x9e3779b97f4a7c15ULL;
    void set(std::uint64_t bit) { words_[bit >> 6] |= std::uint64_t{1} << (bit & 63); }
    bool test(std::uint64_t bit) const { return (words_[bit >> 6] >> (bit & 63)) & 1; }

    std::vector<std::uint64_t> words_;
    std::uint64_t mask_;
};

// The first byte and the length of every key, as one bit each: a value whose
// bit is clear cannot be a key. Typical values (quoted strings, numbers,
// lists) differ from every key in one or the other, and this test reads
// two bytes of them instead of hashing them whole.
class ShapeFilter {
public:
    static std::uint16_t shape(std::string_view text) {
        const unsigned first = text.empty() ? 0 : static_cast<unsigned char>(text.front());
        return static_cast<std::uint16_t>(first * 64 + (text.size() & 63));
    }
    void add(std::string_view text) { bits_[shape(text) >> 6] |= std::uint64_t{1} << (shape(text) & 63); }
    bool may_hold_shape(std::uint16_t shape) const { return (bits_[shape >> 6] >> (shape & 63)) & 1; }
    bool may_hold(std::string_view text) const { return may_hold_shape(shape(text)); }

private:
    std::uint64_t bits_[256 * 64 / 64] = {};
};

}  // namespace

std::optional<std::string_view> ReferenceWalkMemo::answer(std::string_view key, const Outcome& outcome) {
    switch (outcome.end) {
        case End::Clear:
            return std::nullopt;
        case End::OnLoop:
            return key;
        case End::IntoLoop:
            return outcome.entry;
    }
    return std::nullopt;
}

void ReferenceWalkMemo::remember(const std::vector<std::string_view>& keys, std::size_t from,
                                 std::size_t to, Outcome outcome) {
    for (std::size_t i = from; i < to; ++i) known_.insert_or_assign(keys[i], outcome);
}

void ReferenceWalkMemo::find_leaving_keys(const ValueMap& map) {
    scanned_ = true;
    // One walk over the pairs: the keys' shapes into the filter, the values'
    // shapes into a flat list.
    ShapeFilter shapes;
    std::vector<std::uint16_t> value_shapes;
    value_shapes.reserve(map.size());
    for (const auto& entry : map) {
        shapes.add(entry.first.view());
        value_shapes.push_back(ShapeFilter::shape(entry.second.view()));
    }
    bool any_candidate = false;
    for (std::uint16_t shape : value_shapes) any_candidate |= shapes.may_hold_shape(shape);
    if (!any_candidate) return;
    // The values that may name a key; usually few, so the hashing filter is
    // built only when there are some.
    std::vector<const ValueMap::value_type*> candidates;
    for (const auto& entry : map) {
        if (shapes.may_hold(entry.second.view())) candidates.push_back(&entry);
    }
    if (candidates.empty()) return;
    // Every key into the filter, every candidate's hash into a flat list, so
    // the test below reads memory in order.
    TextFilter keys(map.size());
    for (const auto& entry : map) keys.add(entry.first.view());
    std::vector<std::pair<std::uint64_t, const ValueMap::value_type*>> values;
    values.reserve(candidates.size());
    for (const auto* entry : candidates) values.emplace_back(TextFilter::hash(entry->second.view()), entry);
    for (const auto& [hash, entry] : values) {
        if (keys.may_hold(hash) && map.find(entry->second.view()) != map.end()) {
            leaving_.insert(entry->first.view());
        }
    }
}

std::optional<std::string_view> ReferenceWalkMemo::repeated_key(std::string_view key,
                                                                const ValueMap& map) {
    if (use_ == Use::Batch) {
        if (!scanned_) find_leaving_keys(map);
        // A key whose value names no key (or that has no value) ends clear.
        if (leaving_.empty() || leaving_.find(key) == leaving_.end()) return std::nullopt;
    }
    // The common case, a value that names no key, needs no bookkeeping.
    auto first = map.find(key);
    if (first == map.end() || map.find(first->second.view()) == map.end()) return std::nullopt;
    if (auto known = known_.find(key); known != known_.end()) return answer(key, known->second);

    std::vector<std::string_view> path;
    std::unordered_set<std::string_view, SeededTextHash, TextEqual> on_path;
    std::optional<std::string_view> current = first->first.view();
    while (true) {
        const std::string_view at = *current;
        if (auto known = known_.find(at); known != known_.end()) {
            // Everything walked so far ends as `at` does: clear, or into its loop.
            Outcome reached = known->second;
            if (reached.end == End::OnLoop) reached = Outcome{End::IntoLoop, at};
            remember(path, 0, path.size(), reached);
            break;
        }
        std::size_t seen_at = path.size();
        if (path.size() < kLinearPathLimit) {
            for (std::size_t i = 0; i < path.size(); ++i) {
                if (path[i] == at) seen_at = i;
            }
        } else {
            if (on_path.empty()) on_path.insert(path.begin(), path.end());
            if (on_path.count(at) != 0) {
                for (std::size_t i = 0; i < path.size(); ++i) {
                    if (path[i] == at) seen_at = i;
                }
            }
        }
        if (seen_at < path.size()) {
            // The walk closed a loop: its keys lie on it, the ones before lead into it.
            remember(path, seen_at, path.size(), Outcome{End::OnLoop, {}});
            remember(path, 0, seen_at, Outcome{End::IntoLoop, at});
            break;
        }
        path.push_back(at);
        if (!on_path.empty()) on_path.insert(at);
        current = key_of(map, map.find(at)->second.view());
        if (!current) {
            remember(path, 0, path.size(), Outcome{End::Clear, {}});
            break;
        }
    }
    return answer(path.front(), known_.at(path.front()));
}

}  // namespace qiml
