#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qiml {

// What reading a file for @derive gave, kept for the rest of the evaluation
// so that each path is read once however often it is derived (a text of many
// derives of one failing file reads it once): its text, the copy in the
// evaluation's arena, or why it could not be read.
struct DeriveRead {
    std::string_view text;
    std::optional<std::string> failure;
};

}  // namespace qiml
