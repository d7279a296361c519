#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

// Printing and naming for tables of parameterized cases. Test discovery puts
// the printed parameter into every test's name, so it must be one line and
// the same on every run.
namespace qiml::test {

// `text` as a C string literal: quotes, backslashes, control bytes and bytes
// past ASCII are escaped, so that any input prints on one readable line.
inline std::string c_literal(std::string_view text) {
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (const char c : text) {
        switch (c) {
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            default: {
                const auto byte = static_cast<unsigned char>(c);
                if (byte >= 0x20 && byte < 0x7F) {
                    out += c;
                } else {
                    out += "\\x";
                    out += kHexDigits[byte >> 4];
                    out += kHexDigits[byte & 0xF];
                }
            }
        }
    }
    out += '"';
    return out;
}

// A case as its name followed by its input text.
inline void print_case(std::string_view name, std::string_view input, std::ostream* os) {
    *os << name << ' ' << c_literal(input);
}

// Names each instantiated case by its `name` field.
struct CaseName {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return std::string(info.param.name);
    }
};

}  // namespace qiml::test
