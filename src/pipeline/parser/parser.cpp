#include "pipeline/parser/parser.h"

namespace qiml {

ParseOutput Parser::parse_with_recovery(std::span<const Token> tokens, ErrorsKept kept) const {
    ParseOutput out = parse_with_recovery(tokens);
    if (kept == ErrorsKept::First && out.errors.size() > 1) out.errors.erase(out.errors.begin() + 1, out.errors.end());
    return out;
}

}  // namespace qiml
