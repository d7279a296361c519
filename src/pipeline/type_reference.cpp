#include "pipeline/type_reference.h"

#include <string>
#include <utility>

namespace qiml::registry_checks {
namespace {

using pipeline::utils::AliasChainEnd;
using pipeline::utils::AliasChainRules;
using pipeline::utils::AliasChainStop;
using pipeline::utils::AliasChainWalker;
using pipeline::utils::AliasTrail;

// A list type resolves its element type; a schema or built-in type is known.
constexpr AliasChainRules kReferenceRules{
    .through_list_types = true, .schemas_end_chain = true, .builtins_end_chain = true};
// A schema is met by name or by its marker entry; nothing else is one, and
// a cycle is only a chain that leads to none.
constexpr AliasChainRules kSchemaReferenceRules{.schemas_end_chain = true, .cycle_paths = false};

QimlError unknown_type(std::string_view type_name) {
    std::string name(type_name);
    return QimlError(InvalidType{name, "Unknown type '" + name + "'", ""});
}

Status resolution(AliasChainEnd end) {
    switch (end.stop) {
        case AliasChainStop::Known:
        case AliasChainStop::SchemaMarker:
            return {};
        case AliasChainStop::Unregistered:
        case AliasChainStop::SelfAlias:
            return unknown_type(end.name);
        case AliasChainStop::Cycle:
            return QimlError(CircularDependency{std::move(end.cycle_path)});
    }
    return {};
}

bool leads_to_schema(const AliasChainEnd& end) {
    return end.stop == AliasChainStop::Known || end.stop == AliasChainStop::SchemaMarker;
}

}  // namespace

Status validate_type_reference(std::string_view type_name, const ExecutionContext& context,
                               std::vector<Text>& trail) {
    // The caller's entries are viewed, not copied; the vector is left as given.
    AliasTrail followed;
    for (const Text& name : trail) followed.push(name.view());
    return resolution(AliasChainWalker(context, kReferenceRules, false).walk(type_name, followed));
}

bool is_schema_type_reference(std::string_view type_name, const ExecutionContext& context, TextSet& seen_aliases) {
    AliasTrail followed;
    const AliasChainEnd end = AliasChainWalker(context, kSchemaReferenceRules, false).walk(type_name, followed);
    // The set may hold aliases from earlier searches: the first alias of this
    // chain found there ends the search, with false, as a cycle would.
    seen_aliases.reserve(seen_aliases.size() + followed.size());
    for (std::size_t i = 0; i < followed.size(); ++i) {
        if (!seen_aliases.insert(Text(followed[i])).second) return false;
    }
    return leads_to_schema(end);
}

TypeReferenceResolver::TypeReferenceResolver(const ExecutionContext& context)
    : aliases_(context, kReferenceRules, true) {}

Status TypeReferenceResolver::resolve(std::string_view type_name) {
    AliasTrail trail;
    return resolution(aliases_.walk(type_name, trail));
}

SchemaReferenceOracle::SchemaReferenceOracle(const ExecutionContext& context)
    : aliases_(context, kSchemaReferenceRules, true) {}

bool SchemaReferenceOracle::is_schema(std::string_view type_name) {
    AliasTrail trail;
    return leads_to_schema(aliases_.walk(type_name, trail));
}

}  // namespace qiml::registry_checks
