#include "pipeline/type_reference.h"

#include <string>

#include "pipeline/utils/alias_cycles.h"
#include "pipeline/utils/alias_trail.h"
#include "types_qim/list.h"
#include "types_qim/mod.h"

namespace qiml::registry_checks {
namespace {

using pipeline::utils::AliasCycles;
using pipeline::utils::AliasTrail;

QimlError unknown_type(std::string_view type_name) {
    std::string name(type_name);
    return QimlError(InvalidType{name, "Unknown type '" + name + "'", ""});
}

bool is_builtin_or_schema(std::string_view name, const ExecutionContext& context) {
    if (context.schemas.find(name) != context.schemas.end()) return true;
    return types_qim::resolve_builtin_view(name).ok();
}

// One resolution, iterative so that neither a deeply nested list type nor a
// long alias chain deepens the stack. Names followed are pushed on `trail`
// and popped again before returning. With `ends` and `cycles`, a chain end or
// cycle already known for an alias is taken from there, and what this call
// found is recorded for every alias it followed.
Status resolve_type_reference(std::string_view type_name, const ExecutionContext& context, AliasTrail& trail,
                              detail::ChainEnds* ends, AliasCycles* cycles) {
    const std::size_t base = trail.size();
    std::string_view name = type_name;
    Status result;
    std::optional<detail::ChainEnd> end;  // how the chain ended, when it did not cycle
    for (;;) {
        name = types_qim::ListType::innermost_element_type(name);
        if (is_builtin_or_schema(name, context)) {
            end = detail::ChainEnd{true, {}};
            break;
        }
        auto entry = context.types.find(name);
        if (entry == context.types.end()) {
            end = detail::ChainEnd{false, name};
            break;
        }
        const std::string_view spec = entry->second.spec.view();
        if (spec == kSchemaMarker) {
            end = detail::ChainEnd{true, {}};
            break;
        }
        if (const std::size_t first = trail.find(name); first != AliasTrail::npos) {
            result = QimlError(CircularDependency{trail.cycle_path(first, name)});
            if (cycles) cycles->record(trail, base, first);
            break;
        }
        if (spec == name) {
            end = detail::ChainEnd{false, name};
            break;
        }
        if (ends) {
            auto known = ends->find(name);
            if (known != ends->end()) {
                end = known->second;
                break;
            }
        }
        if (cycles) {
            if (auto entry = cycles->entry_of(name)) {
                result = QimlError(CircularDependency{cycles->path_from(*entry)});
                cycles->record_lead_in(trail, base, *entry);
                break;
            }
        }
        trail.push(entry->first.view());  // the registry's key outlives the caller's text
        name = spec;
    }
    if (end) {
        if (!end->known) result = unknown_type(end->unknown_name);
        if (ends) {
            for (std::size_t i = base; i < trail.size(); ++i) ends->insert_or_assign(trail[i], *end);
        }
    }
    while (trail.size() > base) trail.pop();
    return result;
}

}  // namespace

Status validate_type_reference(std::string_view type_name, const ExecutionContext& context,
                               std::vector<Text>& trail) {
    // The caller's entries are viewed, not copied; the vector is left as given.
    AliasTrail followed;
    for (const Text& name : trail) followed.push(name.view());
    return resolve_type_reference(type_name, context, followed, nullptr, nullptr);
}

bool is_schema_type_reference(std::string_view type_name, const ExecutionContext& context, TextSet& seen_aliases) {
    std::string_view name = type_name;
    for (;;) {
        if (context.schemas.find(name) != context.schemas.end()) return true;
        auto entry = context.types.find(name);
        if (entry == context.types.end()) return false;
        const std::string_view spec = entry->second.spec.view();
        if (spec == kSchemaMarker) return true;
        if (spec == name || !seen_aliases.insert(Text(name)).second) return false;
        name = spec;
    }
}

Status TypeReferenceResolver::resolve(std::string_view type_name) {
    AliasTrail trail;
    return resolve_type_reference(type_name, context_, trail, &ends_, &cycles_);
}

bool SchemaReferenceOracle::is_schema(std::string_view type_name) {
    AliasTrail followed;
    std::string_view name = type_name;
    bool answer = false;
    for (;;) {
        if (auto known = answers_.find(name); known != answers_.end()) {
            // A pending alias was met again: the chain is a cycle of aliases.
            answer = known->second == Answer::Yes;
            break;
        }
        if (context_.schemas.find(name) != context_.schemas.end()) {
            answer = true;
            break;
        }
        auto entry = context_.types.find(name);
        if (entry == context_.types.end()) break;
        const std::string_view spec = entry->second.spec.view();
        if (spec == kSchemaMarker) {
            answer = true;
            break;
        }
        if (spec == name) break;
        answers_.emplace(entry->first.view(), Answer::Pending);
        followed.push(entry->first.view());
        name = spec;
    }
    for (std::size_t i = 0; i < followed.size(); ++i) answers_[followed[i]] = answer ? Answer::Yes : Answer::No;
    return answer;
}

}  // namespace qiml::registry_checks
