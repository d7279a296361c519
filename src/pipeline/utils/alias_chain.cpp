#include "pipeline/utils/alias_chain.h"

#include <utility>

#include "types_qim/list.h"
#include "types_qim/mod.h"

namespace qiml::pipeline::utils {
namespace {

AliasChainEnd cycle(std::string path) { return {AliasChainStop::Cycle, {}, std::move(path)}; }

}  // namespace

AliasChainWalker::AliasChainWalker(const ExecutionContext& context, AliasChainRules rules, bool remember)
    : context_(context), rules_(rules) {
    if (remember) memo_.emplace();
}

bool AliasChainWalker::ends_before_registry(std::string_view name) const {
    if (rules_.schemas_end_chain && context_.schemas.find(name) != context_.schemas.end()) return true;
    return rules_.builtins_end_chain && types_qim::resolve_builtin_view(name).ok();
}

// Iterative, so that neither a deeply nested list type nor a long alias
// chain deepens the stack.
AliasChainEnd AliasChainWalker::walk(std::string_view type_name, AliasTrail& trail) {
    const std::size_t base = trail.size();
    std::string_view name = type_name;
    for (;;) {
        if (rules_.through_list_types) name = types_qim::ListType::innermost_element_type(name);
        if (ends_before_registry(name)) return finish(AliasChainStop::Known, name, trail, base);
        const auto entry = context_.types.find(name);
        if (entry == context_.types.end()) return finish(AliasChainStop::Unregistered, name, trail, base);
        const std::string_view spec = entry->second.spec.view();
        if (spec == kSchemaMarker) return finish(AliasChainStop::SchemaMarker, name, trail, base);
        if (const std::size_t first = trail.find(name); first != AliasTrail::npos) {
            if (memo_) memo_->cycles.record(trail, base, first);
            return cycle(rules_.cycle_paths ? trail.cycle_path(first, name) : std::string());
        }
        if (spec == name) return finish(AliasChainStop::SelfAlias, name, trail, base);
        if (memo_) {
            if (auto known = memo_->ends.find(name); known != memo_->ends.end()) {
                return finish(known->second.stop, known->second.name, trail, base);
            }
            if (auto cycle_entry = memo_->cycles.entry_of(name)) {
                memo_->cycles.record_lead_in(trail, base, *cycle_entry);
                return cycle(rules_.cycle_paths ? memo_->cycles.path_from(*cycle_entry) : std::string());
            }
        }
        trail.push(entry->first.view());  // the registry's key outlives the caller's text
        name = spec;
    }
}

AliasChainEnd AliasChainWalker::finish(AliasChainStop stop, std::string_view name, const AliasTrail& trail,
                                       std::size_t from) {
    if (memo_) {
        for (std::size_t i = from; i < trail.size(); ++i) memo_->ends.insert_or_assign(trail[i], Memo::End{stop, name});
    }
    return {stop, name, {}};
}

}  // namespace qiml::pipeline::utils
