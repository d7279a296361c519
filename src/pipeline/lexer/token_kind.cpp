#include "pipeline/lexer/token_kind.h"

namespace qiml {

std::string_view to_string(TokenKind kind) {
    switch (kind) {
        case TokenKind::Identifier: return "Identifier";
        case TokenKind::Assign: return "Assign";
        case TokenKind::String: return "String";
        case TokenKind::Number: return "Number";
        case TokenKind::Boolean: return "Boolean";
        case TokenKind::LeftBrace: return "LeftBrace";
        case TokenKind::RightBrace: return "RightBrace";
        case TokenKind::LeftBracket: return "LeftBracket";
        case TokenKind::RightBracket: return "RightBracket";
        case TokenKind::Comma: return "Comma";
        case TokenKind::At: return "At";
        case TokenKind::Newline: return "Newline";
        case TokenKind::Comment: return "Comment";
    }
    return "Unknown";
}

}  // namespace qiml
