#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "error/result.h"
#include "pipeline/execution_descriptor/execution_context.h"
#include "pipeline/execution_descriptor/schema_info.h"
#include "pipeline/utils/alias_chain.h"
#include "support/seeded_hash.h"
#include "types_qim/list.h"

// Whether a value text is valid for a type name, given the registries of an
// evaluation: a @type alias is followed to its end, a schema demands an
// inline object whose fields satisfy it, a built-in type checks the text.
// Values are only accepted or rejected, never converted.
namespace qiml::pipeline::utils {

// Schema-typed inline objects nested in one another (a schema field typed by
// a schema, holding an object whose own field is typed by a schema, ...) are
// validated by recursion; deeper nesting than this is NestingDepthExceeded.
// The lists within them count against the same bound, their levels and the
// objects' together (the list bound is of the same size): the stack that a
// check takes stays that of one bound.
inline constexpr std::uint64_t kMaxSchemaObjectNesting = types_qim::kMaxListNesting;

// Success, or the first fault met:
//   1. an alias entry (spec other than its name and other than "schema") is
//      followed to the end of its chain; a chain that returns to a name is
//      CircularDependency "a -> b -> a";
//   2. a schema of that name validates the value as its inline object;
//   3. a list type whose innermost element type is not built-in but
//      registered (an alias or a schema, "list<Port>", "list<list<S>>")
//      checks each item as a value of its element type, through these same
//      steps, with the list type's own shape, item and depth errors; the
//      element type's alias chain is followed before any item is looked at;
//   4. a built-in type path validates it, its error returned unchanged;
//   5. otherwise InvalidType "Unknown type '<name>'", naming the end of the
//      chain and carrying the value.
Status validate_type_value(std::string_view value, std::string_view type_name, const ExecutionContext& context);

// Success when `value` is an inline object in which every field of the
// schema is valid for its type and every required field is present (the
// last of repeated keys counts; keys the schema does not name are ignored).
// Which of several faults is reported depends on the schema's field order.
Status validate_inline_object_against_schema(std::string_view value, const SchemaInfo& schema_info,
                                             const ExecutionContext& context);

// The same two checks for a caller that validates many values against one
// context that does not change meanwhile. Optionally it remembers where each
// alias chain ends once it has followed it, so that a long chain is walked
// once per checker rather than once per value.
class ValueChecker {
public:
    ValueChecker(const ExecutionContext& context, bool remember_alias_ends);

    Status type_value(std::string_view value, std::string_view type_name) {
        return type_value_at(value, type_name, Nesting{});
    }
    Status inline_object(std::string_view value, const SchemaInfo& schema) {
        return inline_object_at(value, schema, Nesting{1, 0});
    }

private:
    // What encloses the value in hand: schema-typed objects, and lists whose
    // items are checked here (step 3) rather than by the built-in list type.
    // The bound is on their levels together, and the levels of a built-in
    // list type's value count on from there.
    struct Nesting {
        std::uint64_t objects = 0;
        std::uint64_t lists = 0;

        std::uint64_t levels() const { return objects + lists; }
    };

    // The name at the end of the alias chain that starts at `type_name`.
    Result<std::string_view> follow_aliases(std::string_view type_name);
    Status type_value_at(std::string_view value, std::string_view type_name, Nesting nesting);
    // Steps 2 to 5 for a name that is no alias.
    Status resolved_value_at(std::string_view value, std::string_view name, Nesting nesting);
    // `nesting.objects` counts this object, 1 for the outermost.
    Status inline_object_at(std::string_view value, const SchemaInfo& schema, Nesting nesting);
    // The element type of a list type that step 3 checks, or absent.
    std::optional<std::string_view> registry_list_element(std::string_view name) const;
    // Step 3 for a list value whose items are values of `element_type`.
    Status registry_list_at(std::string_view value, std::string_view element_type, Nesting nesting);

    const ExecutionContext& context_;
    AliasChainWalker aliases_;
};

}  // namespace qiml::pipeline::utils
