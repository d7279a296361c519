#include "aot/compile_via_pipeline.h"

#include "aot/compile_text.h"
#include "aot/line_compiler.h"
#include "pipeline/mod/pipeline.h"

namespace qiml::aot {

Result<CookedAotBlob, ErrorList> compile_via_pipeline(std::string_view text, ErrorsKept kept) {
    auto evaluated = Pipeline().process(text, kept);
    if (!evaluated.ok()) return std::move(evaluated).error();
    // Only the values are stored; the schemas and types are dropped. The
    // map's order is not defined, so neither is the order of the stored pairs.
    const ValueMap& map = evaluated->map;
    SoaBuilder builder = SoaBuilder::with_capacity(map.size());
    FrontendErrors errors(kept);
    for (const auto& [key, value] : map) push_compiled_assignment(builder, errors, key, value);
    return complete_compilation(std::move(builder), std::move(errors));
}

}  // namespace qiml::aot
