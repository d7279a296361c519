#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "pipeline/lexer/default_lexer.h"
#include "pipeline/parser/default_parser.h"

namespace qiml::test {

// The statements of a text that must lex and parse cleanly.
inline std::vector<AstNode> parse_ok(const std::string& text) {
    auto tokens = DefaultLexer().tokenize(text);
    EXPECT_TRUE(tokens.ok());
    auto ast = DefaultParser().parse(tokens.value());
    EXPECT_TRUE(ast.ok()) << ast.error().short_message();
    return std::move(ast).value();
}

}  // namespace qiml::test
