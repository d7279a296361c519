#pragma once

#include <string_view>
#include <vector>

#include "error/result.h"
#include "pipeline/execution_descriptor/execution_context.h"
#include "pipeline/utils/alias_chain.h"
#include "support/seeded_hash.h"
#include "support/text.h"

// Resolution of type names against the registries, as the registry checks
// use it: through list types, built-in types, schemas and @type aliases.
namespace qiml::registry_checks {

// Success when `type_name` leads to a known type; the first step that applies:
//   a list type resolves its trimmed element type; a built-in type path or a
//   schema name is known; a name absent from the type registry is InvalidType
//   "Unknown type '<name>'"; a schema's entry is known; a name already on
//   `trail` is CircularDependency (the trail from that name on, then the
//   name, joined by " -> "); a self-alias is the InvalidType above; any other
//   alias is followed with its name on `trail`.
// `trail` holds the alias names followed so far and is as given on return.
Status validate_type_reference(std::string_view type_name, const ExecutionContext& context,
                               std::vector<Text>& trail);

// Whether `type_name` denotes a schema: directly, by the schema's own type
// entry or through a chain of aliases. `seen_aliases` gains every alias
// followed; an alias already in it ends the search with false. A list type
// is never a schema reference.
bool is_schema_type_reference(std::string_view type_name, const ExecutionContext& context, TextSet& seen_aliases);

// validate_type_reference with an empty trail, for a check that resolves
// many names against one unchanging context: each alias is walked once per
// resolver however many names lead through it (see AliasChainWalker).
class TypeReferenceResolver {
public:
    explicit TypeReferenceResolver(const ExecutionContext& context);

    Status resolve(std::string_view type_name);

private:
    pipeline::utils::AliasChainWalker aliases_;
};

// is_schema_type_reference with an empty set, for a check that asks about
// many names: the answer for every alias on a chain is the chain's answer,
// so each alias is walked once per oracle.
class SchemaReferenceOracle {
public:
    explicit SchemaReferenceOracle(const ExecutionContext& context);

    bool is_schema(std::string_view type_name);

private:
    pipeline::utils::AliasChainWalker aliases_;
};

}  // namespace qiml::registry_checks
