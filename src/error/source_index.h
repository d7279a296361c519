#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "error/line_search.h"
#include "error/render_context.h"
#include "support/page_allocator.h"
#include "support/unicode.h"

namespace qiml {

// Line starts and first @type declarations of one source text, so that
// rendering many errors of a large text costs a lookup each instead of a scan
// each. Answers exactly as source_line and type_alias_line_info do. Views
// point into the indexed text, which must outlive the index.
class SourceIndex {
public:
    explicit SourceIndex(std::string_view source);

    std::optional<std::string_view> line(std::uint64_t number) const;
    std::optional<TypeAliasLineInfo> type_alias(std::string_view alias_name) const;
    // Byte offset of the first occurrence of `needle` in line `number`, which
    // must exist, or absent.
    std::optional<std::size_t> find_in_line(std::uint64_t number, std::string_view needle) const;

private:
    std::string_view source_;
    PageVector<std::string_view> lines_;  // its memory goes back to the system with the index
    std::unordered_map<std::string_view, std::uint64_t> first_alias_line_;
    // The searches of long lines, kept for the next error on the same line.
    // An origin's index serves errors that any thread may render.
    mutable std::mutex searches_mutex_;
    mutable std::unordered_map<std::uint64_t, LineSearch> searches_;
};

// The name that `line` declares as a type alias: the line, less its leading
// whitespace, begins with "@type"; after every leading "@type" and then
// whitespace are removed, the name is the trimmed text before the first "=",
// which must be there. Absent for any other line. Inline: the index asks it
// of every line.
inline std::optional<std::string_view> declared_type_alias(std::string_view line) {
    constexpr std::string_view kType = "@type";
    std::string_view rest = unicode::trim_start(line);
    if (!rest.starts_with(kType)) return std::nullopt;
    while (rest.starts_with(kType)) rest.remove_prefix(kType.size());
    rest = unicode::trim_start(rest);
    const std::size_t equals = rest.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    return unicode::trim(rest.substr(0, equals));
}

// The report of `alias_name` declared on line `number` whose text is `text`:
// its column is that of the name's first occurrence anywhere in the line.
TypeAliasLineInfo alias_line_info(std::uint64_t number, std::string_view text, std::string_view alias_name);

// The thread's render context together with its index, valid until the
// context changes on this thread.
struct RenderSource {
    const ErrorRenderContext& context;
    const SourceIndex& index;
};
RenderSource current_render_source();

}  // namespace qiml
