#pragma once

#include <string_view>
#include <vector>

#include "error/result.h"
#include "pipeline/lexer/token.h"

namespace qiml {

// The tokenizer stage. The returned tokens view `content`, which must
// outlive them.
class Lexer {
public:
    virtual ~Lexer() = default;

    // All tokens in text order, ending with a Newline, or the one LexError.
    virtual Result<std::vector<Token>> tokenize(std::string_view content) const = 0;
};

}  // namespace qiml
