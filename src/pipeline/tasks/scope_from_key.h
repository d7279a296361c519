#pragma once

#include <string_view>

#include "support/text.h"

namespace qiml {

// "root" for a plain key; otherwise "root::" and the key's parent path with
// "." written as "::" ("a.b.c" gives "root::a::b").
Text scope_from_key(std::string_view key);

}  // namespace qiml
