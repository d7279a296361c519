// The document-level text operations on arbitrary bytes: format, format_range
// (lines from the first two bytes), lsp_assist, and parse with every query of
// the document it makes. Nothing may crash, hang or read out of bounds, and
// editor assistance must agree with format on a text without syntax errors.
// From valid UTF-8 every text handed back is valid UTF-8 too: the Python layer
// decodes them strictly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "pipeline/formatter/formatting_options.h"
#include "qim/qim.h"
#include "support/utf8.h"

namespace {

bool checked_utf8 = false;  // whether the input is valid UTF-8, so outputs must be

void require_utf8(std::string_view text) {
    if (checked_utf8 && !qiml::utf8::is_valid(text)) std::abort();
}

// Renders a bounded number of errors: every rendering quotes its source
// line, so a long line with thousands of errors costs their product.
constexpr std::size_t kRenderedErrors = 64;

std::size_t render_some(const qiml::ErrorList& errors) {
    std::size_t total = 0;
    for (std::size_t i = 0; i < errors.size() && i < kRenderedErrors; ++i) {
        const std::string rendered = errors[i].render_compiler_style();
        require_utf8(rendered);
        total += rendered.size();
    }
    return total;
}

std::size_t query(const qiml::QIM& document, std::string_view probe) {
    std::size_t total = 0;
    for (const auto& pair : document.find(probe)) {
        require_utf8(pair.first);
        require_utf8(pair.second);
        total += pair.first.size() + pair.second.size();
    }
    for (const auto& pair : document.deep_search(probe)) total += pair.first.size();
    total += document.reverse_search(probe).size();
    if (auto value = document.get(probe)) total += value->size();
    return total;
}

// Every query, probed with the empty text and with the first keys and values.
std::size_t query_all(const qiml::QIM& document) {
    std::size_t total = document.key_count() + document.to_map().size() + query(document, "");
    if (const auto* types = document.types()) total += types->size();
    if (const auto* schemas = document.schemas()) total += schemas->size();
    const auto keys = document.keys();
    for (const auto& [key, value] : document.to_map()) {
        require_utf8(key.view());
        require_utf8(value.view());
    }
    if (keys.size() != document.key_count()) std::abort();
    for (std::size_t i = 0; i < keys.size() && i < 8; ++i) {
        const auto value = document.get(keys[i]);
        if (!value) std::abort();  // every listed key is found
        total += query(document, keys[i]) + query(document, *value);
    }
    return total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const qiml::FormatRange range{data[0], data[1]};
    const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);
    checked_utf8 = qiml::utf8::is_valid(text);
    const qiml::FormattingOptions options;
    const qiml::QIM empty;
    std::size_t total = 0;

    auto formatted = empty.format(text, options);
    if (formatted.ok()) {
        require_utf8(formatted.value());
        total += formatted.value().size();
    } else {
        total += formatted.error().render_compiler_style().size();
    }
    auto ranged = empty.format_range(text, range, options);
    if (ranged.ok()) {
        require_utf8(ranged.value());
        total += ranged.value().size();
    } else {
        total += ranged.error().render_compiler_style().size();
    }

    auto assist = qiml::QIM::lsp_assist(text, options);
    total += render_some(assist.diagnostics);
    if (assist.diagnostics.empty()) {
        // Both format the same statements with the same options.
        if (assist.formatted.has_value() != formatted.ok()) std::abort();
        if (assist.formatted && *assist.formatted != formatted.value()) std::abort();
    }

    auto parsed = qiml::QIM::parse(text);
    if (parsed.ok()) {
        total += query_all(parsed.value());
    } else {
        total += render_some(parsed.error());
    }
    return total == static_cast<std::size_t>(-1);
}
