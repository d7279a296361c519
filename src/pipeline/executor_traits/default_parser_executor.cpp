#include "pipeline/executor_traits/default_parser_executor.h"

#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "error/render_context.h"
#include "pipeline/execution_descriptor/pipeline_maps.h"
#include "pipeline/lexer/default_lexer.h"
#include "pipeline/parser/default_parser.h"
#include "pipeline/utils/derive_path.h"
#include "support/file_io.h"
#include "support/unicode.h"
#include "support/quoted_text.h"

namespace qiml {
namespace {

// A file whose derive import is under way.
struct DerivedFile {
    std::string_view path;
    std::string_view text;  // the arena's copy
    std::vector<ParseTask> tasks;
    std::size_t next = 0;  // the task that runs next
    // The file's name and text in hand while it is under way.
    std::unique_ptr<ErrorRenderContextGuard> in_hand;
};

// The files whose derive import is under way, innermost last: an explicit
// stack rather than recursion, so that a chain of derived files costs heap,
// not thread stack. Files are left innermost first, however the import ends,
// so each one's guard puts back the pair of the file that derived it, and the
// outermost the caller's, moved with its index rather than copied.
class DeriveChain {
public:
    DeriveChain() = default;
    DeriveChain(const DeriveChain&) = delete;
    DeriveChain& operator=(const DeriveChain&) = delete;
    ~DeriveChain() {
        while (!files_.empty()) leave();
    }

    const std::vector<DerivedFile>& files() const { return files_; }
    bool empty() const { return files_.empty(); }
    DerivedFile& innermost() { return files_.back(); }
    void enter(DerivedFile file) { files_.push_back(std::move(file)); }
    void leave() { files_.pop_back(); }

private:
    std::vector<DerivedFile> files_;
};

QimlError derive_cycle_error(const DeriveChain& chain, std::string_view repeated) {
    std::string path;
    for (const DerivedFile& file : chain.files()) path.append(file.path).append(" -> ");
    path.append(repeated);
    return QimlError(CircularDependency{std::move(path)},
                     ErrorDiagnostics("Circular derive",
                                      quoted_in("File ", repeated, " derives itself through the chain"),
                                      "Remove one @derive of the loop"));
}

// Copies `text` into the evaluation's arena, which keeps it until the
// evaluation ends; the tokens of a derived file view this copy.
std::string_view copy_into_arena(std::string_view text, std::pmr::memory_resource& arena) {
    if (text.empty()) return {};
    char* copy = static_cast<char*>(arena.allocate(text.size(), 1));
    std::memcpy(copy, text.data(), text.size());
    return {copy, text.size()};
}

// The text of the file at `file_path`, copied into the arena, or why it could
// not be read: read once per evaluation, however often it is derived.
const DeriveRead& read_for_derive(std::string_view file_path, std::pmr::memory_resource& arena,
                                  ExecutionContext& context) {
    if (auto known = context.derive_reads.find(file_path); known != context.derive_reads.end()) {
        return known->second;
    }
    DeriveRead outcome;
    Result<std::string, FileReadError> read = read_file_utf8(file_path);
    if (read.ok()) {
        outcome.text = copy_into_arena(read.value(), arena);
    } else {
        outcome.failure = std::move(read.error().message);
    }
    return context.derive_reads.insert_or_assign(Text(file_path), std::move(outcome)).first->second;
}

// Starts the derive import of the file that `derive_path` names, unless it
// was derived before: reads it, copies it into the arena and puts it on
// `chain`, in hand as the render context, with the tasks of its text. The
// lexer and parser of a derived file are always the defaults.
Status enter_derived_file(std::string_view derive_path, std::pmr::memory_resource& arena,
                          ExecutionContext& context, DeriveChain& chain) {
    if (derive_path.empty()) return QimlError(DirectiveError{"derive", "Empty derive path"});
    const std::string_view file_path = pipeline::utils::derive_file_path(derive_path);
    if (context.is_imported(file_path)) return {};
    // Recorded only once finished, so a file still under way is found on the chain.
    for (const DerivedFile& open : chain.files()) {
        if (open.path == file_path) return derive_cycle_error(chain, file_path);
    }
    if (chain.files().size() >= DefaultParserExecutor::kMaxDeriveDepth) {
        return QimlError(NestingDepthExceeded{DefaultParserExecutor::kMaxDeriveDepth, "@derive chain"});
    }

    const DeriveRead& read = read_for_derive(file_path, arena, context);
    if (read.failure) {
        return QimlError(IoError{quoted_in("Failed to read imported file ", file_path, ": ") + *read.failure},
                         ErrorDiagnostics("Import failed", quoted_in("Could not read file ", file_path, ""),
                                          "Check if the file exists and is readable"));
    }
    const std::string_view text = read.text;
    auto in_hand =
        std::make_unique<ErrorRenderContextGuard>(ErrorRenderContext{std::string(file_path), std::string(text)});
    chain.enter(DerivedFile{file_path, text, {}, 0, std::move(in_hand)});

    const DefaultParser parser;
    // Only the first error is reported, so the parse ends at it; the tokens
    // go once the tree is built, before the file's tasks are made from it.
    Result<std::vector<AstNode>> parsed = [&]() -> Result<std::vector<AstNode>> {
        Result<std::vector<Token>> tokens = DefaultLexer().tokenize(text);
        if (!tokens.ok()) return std::move(tokens).error();
        return parser.parse(tokens.value());
    }();
    if (!parsed.ok()) return std::move(parsed).error();
    chain.innermost().tasks = parser.generate_parse_tasks(parsed.value());
    return {};
}

}  // namespace

Status DefaultParserExecutor::execute_parse(const ParseTask& task, std::pmr::memory_resource& arena,
                                            ExecutionContext& context) const {
    return std::visit(
        [&](const auto& t) -> Status {
            using T = std::decay_t<decltype(t)>;
            if constexpr (std::is_same_v<T, ParseTask::ResolveModuleReference>) {
                return resolve_module_reference(t.module_name, t.scope, context);
            } else if constexpr (std::is_same_v<T, ParseTask::ResolveDeriveImport>) {
                return resolve_derive_import(t.derive_path, arena, context);
            } else if constexpr (std::is_same_v<T, ParseTask::ProcessVariable>) {
                process_variable(t.variable_name, t.value, t.line, context);
                return {};
            } else if constexpr (std::is_same_v<T, ParseTask::ManageScope>) {
                manage_scope(t.scope, t.is_entry, context);
                return {};
            } else if constexpr (std::is_same_v<T, ParseTask::ExecuteDirective>) {
                return execute_directive(t.directive_name, t.arguments, t.line);
            } else if constexpr (std::is_same_v<T, ParseTask::RegisterType>) {
                register_type(t.type_name, t.type_spec, t.line, context);
                return {};
            } else {
                static_assert(std::is_same_v<T, ParseTask::RegisterSchema>);
                register_schema(t.schema_name, t.fields, t.line, context);
                return {};
            }
        },
        task.variant());
}

Status DefaultParserExecutor::resolve_module_reference(std::string_view module_name,
                                                       std::string_view scope,
                                                       const ExecutionContext& context) const {
    if (context.is_imported(module_name)) return {};
    if (context.schemas.find(module_name) != context.schemas.end()) return {};
    return QimlError(NotFound{std::string(module_name), quoted_in("module reference in scope ", scope, "")},
                     ErrorDiagnostics("Module not found",
                                      quoted_in("The module ", module_name, " has not been imported or defined"),
                                      "Check for a missing @import directive"));
}

void DefaultParserExecutor::process_variable(const Text& variable_name, const Text& value,
                                             std::uint64_t line, ExecutionContext& context) const {
    context.set_value(variable_name, value, line);
}

void DefaultParserExecutor::manage_scope(const Text& scope, bool is_entry,
                                         ExecutionContext& context) const {
    if (is_entry) {
        context.push_scope(scope);
    } else {
        context.pop_scope();
    }
}

Status DefaultParserExecutor::execute_directive(std::string_view directive_name,
                                                std::string_view arguments,
                                                std::uint64_t line) const {
    // An import's values arrive in the execution stage; a derive has its own task.
    if (directive_name == "import" || directive_name == "derive") return {};
    std::string content = "@";
    content.append(directive_name).append(" ").append(arguments);
    std::string details = "Unknown directive: @";
    details.append(directive_name);
    std::string why = "Directive '@";
    why.append(directive_name).append("' is not recognized");
    return QimlError(ParseError{line, std::move(content), std::move(details)},
                     ErrorDiagnostics("Unknown directive", std::move(why),
                                      "Known directives: @import, @derive, @schema, @type"));
}

void DefaultParserExecutor::register_type(const Text& type_name, const Text& type_spec,
                                          std::uint64_t line, ExecutionContext& context) const {
    TypeInfo info;
    info.name = type_name;
    info.spec = type_spec;
    if (type_spec.view().starts_with("list<")) info.default_value = Text("[]");
    info.metadata = new_pipeline_hash_map<Text>();
    info.line = line;
    context.register_type(std::move(info));
}

void DefaultParserExecutor::register_schema(const Text& schema_name, std::string_view fields,
                                            std::uint64_t line, ExecutionContext& context) const {
    TextMap<SchemaFieldSpec> schema_fields = parse_schema_fields(fields);
    auto_register_list_types(schema_fields, line, context);
    context.register_schema(SchemaInfo{schema_name, std::move(schema_fields), line});

    TypeInfo marker;
    marker.name = schema_name;
    marker.spec = Text(kSchemaMarker);
    marker.default_value = Text("{}");
    marker.metadata = new_pipeline_hash_map<Text>();
    marker.line = line;
    context.register_type(std::move(marker));
}

TextMap<SchemaFieldSpec> DefaultParserExecutor::parse_schema_fields(std::string_view fields) {
    TextMap<SchemaFieldSpec> table = new_pipeline_hash_map<SchemaFieldSpec>();
    std::size_t start = 0;
    while (start <= fields.size()) {
        std::size_t end = fields.find(',', start);
        if (end == std::string_view::npos) end = fields.size();
        const std::string_view piece = unicode::trim(fields.substr(start, end - start));
        start = end + 1;

        const std::size_t colon = piece.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view name = unicode::trim(piece.substr(0, colon));
        const std::string_view type_name = unicode::trim(piece.substr(colon + 1));
        const bool optional = name.ends_with('*');
        if (optional) {
            while (name.ends_with('*')) name.remove_suffix(1);
            name = unicode::trim(name);
        }
        table.insert_or_assign(Text(name), SchemaFieldSpec{Text(type_name), optional});
    }
    return table;
}

void DefaultParserExecutor::auto_register_list_types(const TextMap<SchemaFieldSpec>& schema_fields,
                                                     std::uint64_t line, ExecutionContext& context) {
    for (const auto& [field, spec] : schema_fields) {
        const Text& type_name = spec.first;
        if (!type_name.view().starts_with("list<")) continue;
        if (context.types.find(type_name.view()) != context.types.end()) continue;
        TypeInfo info;
        info.name = type_name;
        info.spec = type_name;
        info.default_value = Text("[]");
        info.metadata = new_pipeline_hash_map<Text>();
        info.line = line;
        context.register_type(std::move(info));
    }
}

Status DefaultParserExecutor::resolve_derive_import(std::string_view derive_path,
                                                    std::pmr::memory_resource& arena,
                                                    ExecutionContext& context) const {
    DeriveChain chain;
    Status status = enter_derived_file(derive_path, arena, context, chain);
    while (status.ok() && !chain.empty()) {
        DerivedFile& file = chain.innermost();
        if (file.next == file.tasks.size()) {
            context.record_import(Text(file.path));
            chain.leave();
            continue;
        }
        const ParseTask& task = file.tasks[file.next++];
        // Its values take no effect; only its declarations are registered.
        if (task.is<ParseTask::ProcessVariable>()) continue;
        if (const auto* derive = task.get_if<ParseTask::ResolveDeriveImport>()) {
            status = enter_derived_file(derive->derive_path, arena, context, chain);
        } else {
            status = execute_parse(task, arena, context);
        }
    }
    if (!status.ok() && !chain.empty()) {
        // Reported under the derived file in hand, not the document.
        const DerivedFile& file = chain.innermost();
        auto origin = std::make_shared<const ErrorOrigin>(std::string(file.path), std::string(file.text));
        return std::move(status).error().with_origin_if_absent(std::move(origin));
    }
    return status;
}

}  // namespace qiml
