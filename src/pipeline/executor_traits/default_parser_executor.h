#pragma once

#include <cstdint>
#include <memory_resource>
#include <string_view>

#include "pipeline/executor_traits/parser_executor.h"

namespace qiml {

// Stateless: every effect of a task lands in the context it is given.
class DefaultParserExecutor final : public ParserExecutor {
public:
    Status execute_parse(const ParseTask& task, std::pmr::memory_resource& arena,
                         ExecutionContext& context) const override;

    // Success when the name is a file already derived or a registered schema.
    Status resolve_module_reference(std::string_view module_name, std::string_view scope,
                                    const ExecutionContext& context) const;
    // Reads the file named before the first "::" (once per evaluation),
    // copies its text into `arena` and registers its types and schemas, and
    // those of the files it derives in turn. Its values and imports take no
    // effect. Errors of the file leave carrying the file as their origin.
    Status resolve_derive_import(std::string_view derive_path, std::pmr::memory_resource& arena,
                                 ExecutionContext& context) const;
    void process_variable(const Text& variable_name, const Text& value, std::uint64_t line,
                          ExecutionContext& context) const;
    void manage_scope(const Text& scope, bool is_entry, ExecutionContext& context) const;
    // "import" and "derive" pass; any other name is an unknown directive.
    Status execute_directive(std::string_view directive_name, std::string_view arguments,
                             std::uint64_t line) const;
    void register_type(const Text& type_name, const Text& type_spec, std::uint64_t line,
                       ExecutionContext& context) const;
    void register_schema(const Text& schema_name, std::string_view fields, std::uint64_t line,
                         ExecutionContext& context) const;

    // "name:type" pieces joined by ","; a trailing "*" on a name marks it optional.
    static TextMap<SchemaFieldSpec> parse_schema_fields(std::string_view fields);
    // Registers every "list<...>" field type that has no entry yet, default "[]".
    static void auto_register_list_types(const TextMap<SchemaFieldSpec>& schema_fields,
                                         std::uint64_t line, ExecutionContext& context);

    // Derive imports nested deeper than this fail: no configuration needs
    // such a chain.
    static constexpr std::size_t kMaxDeriveDepth = 128;
};

}  // namespace qiml
