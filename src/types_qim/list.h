#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "error/result.h"
#include "support/text.h"
#include "types_qim/primitive_type.h"
#include "types_qim/type_qim.h"
#include "types_qim/value_trim.h"

namespace qiml::types_qim {

// Nested list values are validated by recursion, one level per "list<";
// deeper nesting than this is reported as NestingDepthExceeded, which
// reaches the caller as is rather than as a fault of the enclosing item.
inline constexpr std::uint64_t kMaxListNesting = 256;

// "list<T>": a value is a bracketed list whose items are all valid for T.
// T is resolved anew for each validated value, so a list of an unknown
// type can be made but accepts no value.
class ListType final : public TypeQIM {
public:
    explicit ListType(Text inner) : inner_type(std::move(inner)) {}

    // The element type path of a list type path ("list< i32 >" gives "i32"),
    // or absent when the path is not a list type.
    static std::optional<Text> parse_inner(std::string_view type_str);
    // The same, as a view into `type_str`.
    static std::optional<std::string_view> parse_inner_view(std::string_view type_str);
    // What is left of a type path once every enclosing "list<...>" is
    // removed ("list<list<i32>>" gives "i32", "i32" itself); a view into
    // `type_str`.
    static std::string_view innermost_element_type(std::string_view type_str);
    // The trimmed, non-empty top-level items of a "[...]" literal, as views
    // into `value`; absent when the trimmed value is not bracketed.
    static std::optional<std::vector<std::string_view>> parse_items(std::string_view value);

    PrimitiveType base_type() const override { return PrimitiveType::String; }
    Status validate(std::string_view value, const ExecutionContext& context) const override;

    Text inner_type;
};

// A list type whose element path is borrowed from the resolved path text;
// what resolution without allocation yields. Valid while that text lives.
class ListTypeView final : public TypeQIM {
public:
    explicit ListTypeView(std::string_view inner) : inner_type(inner) {}

    PrimitiveType base_type() const override { return PrimitiveType::String; }
    Status validate(std::string_view value, const ExecutionContext& context) const override;

    std::string_view inner_type;
};

// The text between the "[" that opens `text` and the "]" that closes it,
// taken as given (nothing trimmed); absent when `text` is not so enclosed.
// The shape of a list literal's text form.
std::optional<std::string_view> bracket_enclosed_body(std::string_view text);

// Calls `visit(piece)` for each trimmed, non-empty piece of `s` split at
// commas outside brackets, in order, until `visit` returns false. Any of
// "[{" opens and any of "]}" closes (kinds are not matched); once the depth
// is negative no comma splits. Quotes mean nothing. Returns false when
// stopped. Pieces are views into `s`.
template <class Visit>
bool for_each_top_level_item(std::string_view s, Visit&& visit);

// The pieces for_each_top_level_item finds, as views into `s`.
std::vector<std::string_view> split_top_level(std::string_view s);

// Absent for the empty text, otherwise a copy.
std::optional<Text> pipe_non_empty(std::string_view text);

// The steps of validating a list value that do not depend on how its items
// are judged, shared with checkers that judge them against types the
// built-in types do not know. `inner_type` is the element type path as the
// errors name it; `depth` is the list's nesting level, 1 for the outermost.

// The text between the value's brackets: NestingDepthExceeded past
// kMaxListNesting, the list-shape error when the trimmed value is not
// bracketed.
Result<std::string_view> list_value_body(std::string_view inner_type, std::string_view value, std::uint64_t depth);

// Checks each top-level item of `body` with `check_item(item)`, in order,
// until one fails: its error becomes the list-item error, which carries the
// error's short message; a NestingDepthExceeded is no fault of the item and
// reaches the caller as is.
template <class CheckItem>
Status check_list_items(std::string_view inner_type, std::string_view body, CheckItem&& check_item);

namespace detail {
QimlError list_item_mismatch(std::string_view item, std::string_view inner_type, const QimlError& element_error);

// validate of a list type whose element path is `inner_type`, at nesting
// level `depth`.
Status validate_list(std::string_view inner_type, std::string_view value, const ExecutionContext& context,
                     std::uint64_t depth);
}  // namespace detail

template <class CheckItem>
Status check_list_items(std::string_view inner_type, std::string_view body, CheckItem&& check_item) {
    Status outcome;
    for_each_top_level_item(body, [&](std::string_view item) {
        Status item_status = check_item(item);
        if (item_status.ok()) return true;
        if (item_status.error().is<NestingDepthExceeded>()) {
            outcome = std::move(item_status);
        } else {
            outcome = detail::list_item_mismatch(item, inner_type, item_status.error());
        }
        return false;
    });
    return outcome;
}

template <class Visit>
bool for_each_top_level_item(std::string_view s, Visit&& visit) {
    // 64 bits: a counter of this width cannot overflow on any text.
    std::int64_t depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        switch (s[i]) {
            case '[':
            case '{':
                ++depth;
                break;
            case ']':
            case '}':
                --depth;
                break;
            case ',':
                if (depth == 0) {
                    const std::string_view piece = trim_value(s.substr(start, i - start));
                    if (!piece.empty() && !visit(piece)) return false;
                    start = i + 1;
                }
                break;
            default:
                break;
        }
    }
    const std::string_view piece = trim_value(s.substr(start));
    if (!piece.empty() && !visit(piece)) return false;
    return true;
}

}  // namespace qiml::types_qim
