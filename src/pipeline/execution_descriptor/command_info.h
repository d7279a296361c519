#pragma once

#include <cstdint>

#include "support/text.h"

namespace qiml {

// The value type of the context's command table, which stays empty.
struct CommandInfo {
    Text name;
    Text arg_pattern;
    std::uint64_t line = 0;
};

}  // namespace qiml
