#include "qiml/parsing/parsing.h"
#include "support/unicode.h"

namespace qiml::parsing {

std::string_view unwrap_quotes(std::string_view s) {
    const std::string_view t = unicode::trim(s);
    if (t.size() < 2) return t;
    const char first = t.front();
    if ((first == '"' || first == '\'') && t.back() == first) return t.substr(1, t.size() - 2);
    return t;
}

}  // namespace qiml::parsing
