#pragma once

namespace qiml {

// Whether rendered errors carry terminal colour codes. Decided once per
// process, at the first call, from CLICOLOR_FORCE, NO_COLOR, CLICOLOR and
// whether standard output is a terminal; later changes have no effect.
bool colour_enabled();

}  // namespace qiml
