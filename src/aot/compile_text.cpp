#include "aot/compile_text.h"

#include "aot/compile_via_pipeline.h"
#include "aot/line_compiler.h"
#include "qiml/parsing/parsing.h"
#include "support/text_lines.h"
#include "support/unicode.h"

namespace qiml::aot {

bool should_use_pipeline_compile(std::string_view text) {
    for (std::string_view line : TextLines(text)) {
        const std::string_view s = unicode::trim_start(parsing::strip_comment(line));
        if (!s.empty() && s.front() == '@') return true;
    }
    return false;
}

Result<CookedAotBlob, ErrorList> complete_compilation(SoaBuilder&& builder, FrontendErrors&& errors) {
    if (auto collected = finalize_frontend_errors(std::move(errors))) return std::move(*collected);
    if (Status release = builder.run_release_validation(); !release.ok()) {
        return single_error(std::move(release).error());
    }
    return std::move(builder).finish();
}

Result<CookedAotBlob, ErrorList> compile_text(std::string_view text, ErrorsKept kept) {
    if (should_use_pipeline_compile(text)) return compile_via_pipeline(text, kept);

    SoaBuilder builder = SoaBuilder::with_capacity(count_text_lines(text));
    FrontendErrors errors(kept);
    std::size_t line_index = 0;
    for (std::string_view line : TextLines(text)) {
        const std::string_view s = unicode::trim(parsing::strip_comment(line));
        if (!s.empty()) parse_assignment_line(builder, errors, line_index, line, s);
        ++line_index;
    }
    return complete_compilation(std::move(builder), std::move(errors));
}

}  // namespace qiml::aot
