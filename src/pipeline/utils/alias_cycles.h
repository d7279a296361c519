#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pipeline/utils/alias_trail.h"
#include "support/seeded_hash.h"

namespace qiml::pipeline::utils {

// The alias cycles met by a checker that resolves many names against one
// unchanging context. A cycle is walked once: a later walk that reaches one
// of its names, or a name known to lead into it, reports it at once. The
// report is the same as a walk's: the cycle from the first of its names that
// the walk reaches, back to that name. Names are views of registry keys.
class AliasCycles {
public:
    // Records the cycle trail[from..] (it returns to trail[from]) and the
    // names trail[lead_from..from) that lead into it.
    void record(const AliasTrail& trail, std::size_t lead_from, std::size_t from);
    // Records trail[lead_from..] as leading into the cycle entered at `entry`.
    void record_lead_in(const AliasTrail& trail, std::size_t lead_from, std::string_view entry);

    // The name at which a walk through `name` enters a known cycle.
    std::optional<std::string_view> entry_of(std::string_view name) const;
    // The path of the known cycle that starts and ends at `entry`.
    std::string path_from(std::string_view entry) const;

private:
    struct Member {
        std::size_t cycle;
        std::size_t position;
    };
    using NameMap = std::unordered_map<std::string_view, std::string_view, SeededTextHash, TextEqual>;

    std::vector<std::vector<std::string_view>> cycles_;
    std::unordered_map<std::string_view, Member, SeededTextHash, TextEqual> members_;
    NameMap lead_ins_;  // alias name to the cycle member its chain enters at
};

}  // namespace qiml::pipeline::utils
