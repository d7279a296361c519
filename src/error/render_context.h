#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qiml {

// The name and full text of the document in hand, per thread. Errors do not
// store them; the renderer reads the pair when an error is rendered.
struct ErrorRenderContext {
    std::string path;
    std::string source;
};

ErrorRenderContext get_error_render_context();
void set_error_render_context(std::string_view path, std::string_view source);

// Creates the calling thread's pair now if it has none yet. Creating it
// registers its destruction at the thread's end, an allocation that ends the
// process when it fails; done before a call's work, memory is still to be had.
void prepare_error_render_context();

class SourceIndex;

// Makes a pair the thread's document in hand while it lives, then restores
// the pair that was in hand before. The saved pair is moved, not copied, and
// keeps the index built for it, so a document whose statements push and drop
// many pairs (one per @derive) is neither copied nor indexed again for each.
// Guards nest last-made, first-dropped and must be dropped on their own thread.
class [[nodiscard]] ErrorRenderContextGuard {
public:
    // Puts `in_hand` in hand, saving the pair it replaces.
    explicit ErrorRenderContextGuard(ErrorRenderContext in_hand);
    ErrorRenderContextGuard(const ErrorRenderContextGuard&) = delete;
    ErrorRenderContextGuard& operator=(const ErrorRenderContextGuard&) = delete;
    ~ErrorRenderContextGuard();

private:
    ErrorRenderContext previous_;
    std::unique_ptr<SourceIndex> previous_index_;
};

ErrorRenderContextGuard push_error_render_context(std::string_view path, std::string_view source);

// Sets the thread's document in hand (its pair, and the index built for it)
// aside while it lives, leaving the default pair in hand, and puts it back
// when it goes, moved rather than copied. For code of the embedder run from
// inside a library call (a signal handler), which may call the library and
// so change the pair. Dropped on its own thread, last made first.
class [[nodiscard]] ErrorRenderContextSetAside {
public:
    ErrorRenderContextSetAside();
    ErrorRenderContextSetAside(const ErrorRenderContextSetAside&) = delete;
    ErrorRenderContextSetAside& operator=(const ErrorRenderContextSetAside&) = delete;
    ~ErrorRenderContextSetAside();

private:
    ErrorRenderContext context_;
    std::unique_ptr<SourceIndex> index_;
};

// Drops the index built for the thread's document in hand (its line starts,
// and the sorted suffixes and answers of its long lines); the pair stays,
// and a later rendering indexes it again. For the end of each call into the
// library, so that an idle thread keeps no index of its last text.
void release_error_render_index() noexcept;

// The line-th line of `source` (1-based, "\n" separated, a "\r" before the
// "\n" dropped); absent for 0 or past the last line.
std::optional<std::string_view> source_line(std::string_view source, std::uint64_t line);

// The first line declaring `alias_name` with @type: its number, its whole
// text, and the 1-based byte column of the first occurrence of the name in it.
struct TypeAliasLineInfo {
    std::uint64_t line;
    std::string_view text;
    std::uint64_t column;
};
std::optional<TypeAliasLineInfo> type_alias_line_info(std::string_view source,
                                                      std::string_view alias_name);

}  // namespace qiml
