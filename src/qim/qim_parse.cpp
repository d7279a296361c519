#include "error/render_context.h"
#include "pipeline/mod/pipeline.h"
#include "qim/qim.h"

namespace qiml {

Result<QIM, ErrorList> QIM::parse_with_source_name(std::string_view source_name, std::string_view text,
                                                   ErrorsKept kept) {
    // Left set: the errors returned are rendered later, under this document.
    set_error_render_context(source_name, text);
    auto output = Pipeline().process(text, kept);
    if (!output.ok()) return std::move(output).error();
    return QIM(std::move(*output));
}

}  // namespace qiml
