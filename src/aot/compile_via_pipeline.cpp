#include "aot/compile_via_pipeline.h"

namespace qiml::aot {

Result<CookedAotBlob, ErrorList> compile_via_pipeline(std::string_view) {
    // Awaits the evaluation pipeline; until it lands, directive files are refused.
    return single_error(QimlError(DirectiveError{"cook", "directive files cannot be compiled yet"}));
}

}  // namespace qiml::aot
