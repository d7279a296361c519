#include "pipeline/utils/alias_cycles.h"

namespace qiml::pipeline::utils {

void AliasCycles::record(const AliasTrail& trail, std::size_t lead_from, std::size_t from) {
    std::vector<std::string_view> cycle;
    cycle.reserve(trail.size() - from);
    for (std::size_t i = from; i < trail.size(); ++i) {
        members_.try_emplace(trail[i], Member{cycles_.size(), cycle.size()});
        cycle.push_back(trail[i]);
    }
    cycles_.push_back(std::move(cycle));
    for (std::size_t i = lead_from; i < from; ++i) lead_ins_.try_emplace(trail[i], trail[from]);
}

void AliasCycles::record_lead_in(const AliasTrail& trail, std::size_t lead_from, std::string_view entry) {
    for (std::size_t i = lead_from; i < trail.size(); ++i) lead_ins_.try_emplace(trail[i], entry);
}

std::optional<std::string_view> AliasCycles::entry_of(std::string_view name) const {
    if (members_.find(name) != members_.end()) return name;
    if (auto lead = lead_ins_.find(name); lead != lead_ins_.end()) return lead->second;
    return std::nullopt;
}

std::string AliasCycles::path_from(std::string_view entry) const {
    const Member member = members_.at(entry);
    const std::vector<std::string_view>& cycle = cycles_[member.cycle];
    return cycle_path_text(
        cycle.size(), [&](std::size_t i) { return cycle[(member.position + i) % cycle.size()]; }, entry);
}

}  // namespace qiml::pipeline::utils
