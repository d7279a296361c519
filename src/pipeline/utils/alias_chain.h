#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "pipeline/execution_descriptor/execution_context.h"
#include "pipeline/utils/alias_cycles.h"
#include "pipeline/utils/alias_trail.h"
#include "support/seeded_hash.h"

// The walk along a chain of @type aliases, from a name to the entry its
// aliases lead to, with cycle detection. Each check that follows aliases
// walks here; what ends a chain besides the type registry is its rules.
namespace qiml::pipeline::utils {

struct AliasChainRules {
    // Each name is first taken to the innermost element type of the list
    // types it names: "list<list<a>>" is walked as "a".
    bool through_list_types = false;
    // A name the schema registry holds ends the walk (Known) before its
    // type entry is looked at.
    bool schemas_end_chain = false;
    // So does a built-in type path.
    bool builtins_end_chain = false;
    // A Cycle end carries its path; a caller that only asks where a chain
    // ends can go without.
    bool cycle_paths = true;
};

enum class AliasChainStop : std::uint8_t {
    Known,         // a schema or built-in type, as the rules say
    Unregistered,  // a name without a type entry
    SchemaMarker,  // a schema's marker entry
    SelfAlias,     // an entry whose spec is its own name: a built-in entry, a list type, "@type a = a"
    Cycle,         // a name followed before
};

struct AliasChainEnd {
    AliasChainStop stop;
    // The name the walk stopped at (not set for a cycle).
    std::string_view name;
    // For a cycle, when the rules ask for it: the names from the first
    // occurrence of the one met again to the end of the chain, then that
    // name again, joined by " -> " and shortened past kReportedCycleNames
    // names ("a -> b -> a").
    std::string cycle_path;
};

class AliasChainWalker {
public:
    // With `remember`, for a caller that walks many names under one rule
    // set against a context that does not change meanwhile: where a chain
    // ends does not depend on where it was entered, so it is kept for every
    // alias a walk follows, and a later walk reaching one of them stops at
    // once. A cycle is walked once too: its path depends only on the first
    // of its names that a walk reaches.
    AliasChainWalker(const ExecutionContext& context, AliasChainRules rules, bool remember);

    // Follows the aliases from `type_name`; the first step that applies:
    // a name the rules end at is Known; a name without a type entry is
    // Unregistered; a marker entry is SchemaMarker; a name already on
    // `trail` is a Cycle; an entry naming itself is SelfAlias; any other
    // entry is an alias, pushed on `trail` and followed to its spec.
    // `trail` may hold names already (they count as followed) and keeps the
    // names this walk followed; its names are views of the registry's keys
    // (or of the caller's texts).
    AliasChainEnd walk(std::string_view type_name, AliasTrail& trail);

private:
    struct Memo {
        struct End {
            AliasChainStop stop;
            std::string_view name;
        };
        // Keyed by views of the registry's alias names.
        std::unordered_map<std::string_view, End, SeededTextHash, TextEqual> ends;
        AliasCycles cycles;
    };

    bool ends_before_registry(std::string_view name) const;
    // The end at `name`, kept for trail[from..] when remembering.
    AliasChainEnd finish(AliasChainStop stop, std::string_view name, const AliasTrail& trail, std::size_t from);

    const ExecutionContext& context_;
    AliasChainRules rules_;
    std::optional<Memo> memo_;
};

}  // namespace qiml::pipeline::utils
