#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "error/render_context.h"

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

private:
    std::string_view source_;
    std::vector<std::string_view> lines_;
    std::unordered_map<std::string_view, std::uint64_t> first_alias_line_;
};

// The thread's render context together with its index, valid until the
// context changes on this thread.
struct RenderSource {
    const ErrorRenderContext& context;
    const SourceIndex& index;
};
RenderSource current_render_source();

}  // namespace qiml
