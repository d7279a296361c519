#include "error/render_context.h"
#include "qim/qim.h"

namespace qiml {

Result<QIM, ErrorList> QIM::parse_with_source_name(std::string_view source_name, std::string_view text) {
    // Left set: the errors returned are rendered later, under this document.
    set_error_render_context(source_name, text);
    // Interim until the evaluation pipeline lands.
    return single_error(QimlError(DirectiveError{"parse", "evaluation is not available yet"}));
}

}  // namespace qiml
