#include "error/render_context.h"

#include <memory>

#include "error/source_index.h"
#include "support/text_lines.h"

namespace qiml {
namespace {

ErrorRenderContext default_context() { return ErrorRenderContext{"<raw_string>", ""}; }

struct ThreadRenderState {
    ErrorRenderContext context = default_context();
    std::unique_ptr<SourceIndex> index;  // built on first rendering, dropped on change
};

ThreadRenderState& thread_state() {
    thread_local ThreadRenderState state;
    return state;
}

}  // namespace

ErrorRenderContext get_error_render_context() { return thread_state().context; }

void prepare_error_render_context() { (void)thread_state(); }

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

ErrorRenderContextSetAside::ErrorRenderContextSetAside() {
    ThreadRenderState& state = thread_state();
    const char* const text = state.context.source.data();
    context_ = std::move(state.context);
    // The index points into the text: a short one is copied by the move.
    if (context_.source.data() == text) index_ = std::move(state.index);
    state.index.reset();
    state.context = default_context();
}

ErrorRenderContextSetAside::~ErrorRenderContextSetAside() {
    ThreadRenderState& state = thread_state();
    const char* const text = context_.source.data();
    state.context = std::move(context_);
    state.index.reset();
    if (state.context.source.data() == text) state.index = std::move(index_);
}

std::optional<std::string_view> source_line(std::string_view source, std::uint64_t line) {
    if (line == 0) return std::nullopt;
    std::uint64_t number = 0;
    for (std::string_view text : TextLines(source)) {
        if (++number == line) return text;
    }
    return std::nullopt;
}

std::optional<TypeAliasLineInfo> type_alias_line_info(std::string_view source,
                                                      std::string_view alias_name) {
    std::uint64_t number = 0;
    for (std::string_view text : TextLines(source)) {
        ++number;
        if (declared_type_alias(text) == alias_name) return alias_line_info(number, text, alias_name);
    }
    return std::nullopt;
}

}  // namespace qiml
