#pragma once

#include <string_view>
#include <utility>

namespace qiml {

// A (key, value) pair borrowed from a document; valid while the document lives.
using QimPair = std::pair<std::string_view, std::string_view>;

}  // namespace qiml
