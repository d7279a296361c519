#pragma once

#include <sys/stat.h>

#include <string_view>

#include "error/qiml_error.h"
#include "error/result.h"

namespace qiml::aot {

// The failure to take a source's text: "failed to read source asset '{}': {}".
QimlError source_read_error(std::string_view source, std::string_view reason);

// A cache is made only for a regular file (a link to one counts): for a device
// or a pipe it would be meaningless, and it would land in a folder, such as
// /dev, that is not the user's. `info` is the source's metadata, links followed.
Status require_regular_source(std::string_view source, const struct stat& info);

}  // namespace qiml::aot
