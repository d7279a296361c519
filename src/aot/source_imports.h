#pragma once

#include <string_view>

namespace qiml::aot {

// Whether the values compiled from the source text `text` may come from other
// files too: it holds an @import or @derive statement. A text the front end
// cannot read counts as one that may, so that nothing relies on it.
bool reads_other_files(std::string_view text);

}  // namespace qiml::aot
