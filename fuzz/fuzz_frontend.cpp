// Tokenize, parse with recovery, validate and generate every task list from
// arbitrary bytes, printing every value: none of it may crash, hang or read
// out of bounds.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pipeline/lexer/default_lexer.h"
#include "pipeline/parser/default_parser.h"
#include "pipeline/validator/default_validator.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto tokens = qiml::DefaultLexer().tokenize(text);
    if (!tokens.ok()) {
        (void)tokens.error().short_message();
        return 0;
    }
    const qiml::DefaultParser parser;
    qiml::ParseOutput out = parser.parse_with_recovery(tokens.value());
    for (const auto& error : out.errors) (void)error.short_message();
    std::size_t total = 0;
    for (const auto& node : out.ast) {
        if (const auto* assignment = node.get_if<qiml::AstNode::Assignment>()) {
            total += assignment->value.to_string().size();
        }
    }
    auto validation = qiml::DefaultValidator().validate(out.ast);
    if (validation.ok()) {
        for (const auto& task : validation.value()) total += task.description().size();
    }
    for (const auto& task : parser.generate_parse_tasks(out.ast)) total += task.description().size();
    total += parser.generate_execution_tasks(out.ast).size();
    return total == static_cast<std::size_t>(-1);
}
