#pragma once

#include "pipeline/lexer/lexer.h"

namespace qiml {

// One pass over the characters with one character of lookahead; stops at the
// first character that no rule accepts. Stateless.
class DefaultLexer final : public Lexer {
public:
    Result<std::vector<Token>> tokenize(std::string_view content) const override;
};

}  // namespace qiml
