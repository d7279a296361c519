#pragma once

#include <cstddef>
#include <string_view>

#include "pipeline/lexer/token_kind.h"

namespace qiml {

// One token. `text` is a view into the tokenized content, not a copy, so that
// tokenizing allocates nothing per token: the content must outlive its tokens.
// A Newline token's text views a static "\n" instead.
struct Token {
    TokenKind kind;
    std::size_t line;    // from 1
    std::size_t column;  // from 1, in characters (a tab is one column)
    std::string_view text;

    friend bool operator==(const Token&, const Token&) = default;
};

}  // namespace qiml
