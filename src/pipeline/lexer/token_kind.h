#pragma once

#include <cstdint>
#include <string_view>

namespace qiml {

// The thirteen kinds of token. Kinds are only ever compared for equality.
enum class TokenKind : std::uint8_t {
    Identifier,
    Assign,
    String,
    Number,
    Boolean,
    LeftBrace,
    RightBrace,
    LeftBracket,
    RightBracket,
    Comma,
    At,
    Newline,
    Comment,
};

// The kind's name exactly as written above, e.g. "LeftBrace".
std::string_view to_string(TokenKind kind);

}  // namespace qiml
