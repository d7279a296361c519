#pragma once

#include <string>
#include <string_view>

namespace qiml {

// Messages quote names and values between single quotes.

// `text` between single quotes.
inline std::string quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '\'';
    out += text;
    out += '\'';
    return out;
}

// `before`, `name` between single quotes, then `after`.
inline std::string quoted_in(std::string_view before, std::string_view name, std::string_view after = {}) {
    std::string out;
    out.reserve(before.size() + name.size() + after.size() + 2);
    out += before;
    out += '\'';
    out += name;
    out += '\'';
    out += after;
    return out;
}

}  // namespace qiml
