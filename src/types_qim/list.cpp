#include "types_qim/list.h"

#include <string>

#include "support/frame_size.h"
#include "types_qim/mod.h"
#include "types_qim/type_errors.h"
#include "types_qim/value_trim.h"

namespace qiml::types_qim {
namespace {

constexpr std::string_view kListOpen = "list<";

// The text between "[" and "]" of the trimmed value, or absent.
std::optional<std::string_view> bracketed_body(std::string_view value) {
    return bracket_enclosed_body(trim_value(value));
}

QIML_COLD QimlError nesting_too_deep(std::string_view inner_type) {
    std::string type_name = std::string(kListOpen) + std::string(inner_type) + ">";
    return QimlError(NestingDepthExceeded{kMaxListNesting, "list type " + detail::quoted(type_name)},
                     ErrorDiagnostics{"List nesting too deep",
                                      "Validating list type " + detail::quoted(type_name) + " would nest deeper than " +
                                          std::to_string(kMaxListNesting) + " levels",
                                      "reduce recursion depth or split nested data."});
}

QIML_COLD QimlError not_a_list(std::string_view value) {
    return detail::invalid_value(detail::quoted(value) + " is not a valid list literal", "[item, item, ...] format",
                                 "Malformed list literal",
                                 "List must be wrapped in square brackets: [item1, item2, ...]",
                                 "Use format: [value1, value2, value3]");
}

}  // namespace

std::optional<std::string_view> bracket_enclosed_body(std::string_view text) {
    if (text.size() < 2 || text.front() != '[' || text.back() != ']') return std::nullopt;
    return text.substr(1, text.size() - 2);
}

std::optional<Text> pipe_non_empty(std::string_view text) {
    if (text.empty()) return std::nullopt;
    return Text(text);
}

std::optional<std::string_view> ListType::parse_inner_view(std::string_view type_str) {
    std::string_view t = trim_value(type_str);
    if (!t.starts_with(kListOpen)) return std::nullopt;
    t.remove_prefix(kListOpen.size());
    if (!t.ends_with('>')) return std::nullopt;
    t.remove_suffix(1);
    t = trim_value(t);
    if (t.empty()) return std::nullopt;
    return t;
}

std::string_view ListType::innermost_element_type(std::string_view type_str) {
    while (const auto inner = parse_inner_view(type_str)) type_str = *inner;
    return type_str;
}

std::optional<Text> ListType::parse_inner(std::string_view type_str) {
    const auto inner = parse_inner_view(type_str);
    if (!inner) return std::nullopt;
    return pipe_non_empty(*inner);
}

std::optional<std::vector<std::string_view>> ListType::parse_items(std::string_view value) {
    const auto body = bracketed_body(value);
    if (!body) return std::nullopt;
    return split_top_level(*body);
}

std::vector<std::string_view> split_top_level(std::string_view s) {
    std::vector<std::string_view> pieces;
    for_each_top_level_item(s, [&](std::string_view piece) {
        pieces.push_back(piece);
        return true;
    });
    return pieces;
}

Status ListType::validate(std::string_view value, const ExecutionContext& context) const {
    return detail::validate_list(inner_type.view(), value, context, 1);
}

Status ListTypeView::validate(std::string_view value, const ExecutionContext& context) const {
    return detail::validate_list(inner_type, value, context, 1);
}

Result<std::string_view> list_value_body(std::string_view inner_type, std::string_view value, std::uint64_t depth) {
    if (depth > kMaxListNesting) return nesting_too_deep(inner_type);
    const auto body = bracketed_body(value);
    if (!body) return not_a_list(value);
    return *body;
}

namespace detail {

QIML_COLD QimlError list_item_mismatch(std::string_view item, std::string_view inner_type,
                                       const QimlError& element_error) {
    const std::string inner(inner_type);
    return invalid_value(quoted(item) + " does not match type " + quoted(inner), "value of type " + inner,
                         "Invalid list item",
                         "List item " + quoted(item) + " failed type validation: " + element_error.short_message(),
                         "Ensure all items match the list type: list<" + inner + ">");
}

Status validate_list(std::string_view inner_type, std::string_view value, const ExecutionContext& context,
                     std::uint64_t depth) {
    Result<std::string_view> body = list_value_body(inner_type, value, depth);
    if (!body.ok()) return std::move(body).error();
    // The element type is resolved once, before any item, so even "[]"
    // fails when it names nothing.
    Result<BuiltinTypeView> element = resolve_builtin_view(inner_type);
    if (!element.ok()) return std::move(element).error();
    const auto* nested = std::get_if<ListTypeView>(&element.value());
    const TypeQIM& element_type = as_type_qim(element.value());
    return check_list_items(inner_type, body.value(), [&](std::string_view item) {
        return nested ? validate_list(nested->inner_type, item, context, depth + 1)
                      : element_type.validate(item, context);
    });
}

}  // namespace detail

}  // namespace qiml::types_qim
