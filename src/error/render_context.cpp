#include "error/render_context.h"

#include <memory>

#include "error/source_index.h"
#include "support/unicode.h"

namespace qiml {
namespace {

struct ThreadRenderState {
    ErrorRenderContext context{"<raw_string>", ""};
    std::unique_ptr<SourceIndex> index;  // built on first rendering, dropped on change
};

ThreadRenderState& thread_state() {
    thread_local ThreadRenderState state;
    return state;
}

}  // namespace

ErrorRenderContext get_error_render_context() { return thread_state().context; }

void set_error_render_context(std::string_view path, std::string_view source) {
    ThreadRenderState& state = thread_state();
    state.index.reset();
    state.context.path.assign(path);
    state.context.source.assign(source);
}

ErrorRenderContextGuard::~ErrorRenderContextGuard() {
    ThreadRenderState& state = thread_state();
    state.index.reset();
    state.context = std::move(previous_);
}

RenderSource current_render_source() {
    ThreadRenderState& state = thread_state();
    if (!state.index) state.index = std::make_unique<SourceIndex>(state.context.source);
    return RenderSource{state.context, *state.index};
}

ErrorRenderContextGuard push_error_render_context(std::string_view path, std::string_view source) {
    ThreadRenderState& state = thread_state();
    // The current pair is swapped out rather than copied, and saved in the guard.
    ErrorRenderContext pair{std::string(path), std::string(source)};
    std::swap(state.context, pair);
    state.index.reset();
    return ErrorRenderContextGuard(std::move(pair));
}

namespace {

// Calls visit(number, text) for each line until it returns true.
template <class Visit>
void for_each_line(std::string_view source, Visit visit) {
    std::uint64_t number = 0;
    std::size_t start = 0;
    while (start < source.size()) {
        std::size_t end = source.find('\n', start);
        std::size_t next = end == std::string_view::npos ? source.size() : end + 1;
        if (end == std::string_view::npos) end = source.size();
        std::string_view line = source.substr(start, end - start);
        if (end < source.size() && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (visit(++number, line)) return;
        start = next;
    }
}

}  // namespace

std::optional<std::string_view> source_line(std::string_view source, std::uint64_t line) {
    if (line == 0) return std::nullopt;
    std::optional<std::string_view> found;
    for_each_line(source, [&](std::uint64_t number, std::string_view text) {
        if (number != line) return false;
        found = text;
        return true;
    });
    return found;
}

std::optional<TypeAliasLineInfo> type_alias_line_info(std::string_view source,
                                                      std::string_view alias_name) {
    constexpr std::string_view kType = "@type";
    std::optional<TypeAliasLineInfo> found;
    for_each_line(source, [&](std::uint64_t number, std::string_view text) {
        std::string_view rest = unicode::trim_start(text);
        if (!rest.starts_with(kType)) return false;
        while (rest.starts_with(kType)) rest.remove_prefix(kType.size());
        rest = unicode::trim_start(rest);
        std::size_t equals = rest.find('=');
        if (equals == std::string_view::npos) return false;
        if (unicode::trim(rest.substr(0, equals)) != alias_name) return false;
        std::size_t offset = text.find(alias_name);
        std::uint64_t column = offset == std::string_view::npos ? 1 : offset + 1;
        found = TypeAliasLineInfo{number, text, column};
        return true;
    });
    return found;
}

}  // namespace qiml
