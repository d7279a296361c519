#include "types_qim/primitive_type.h"

#include <string>

#include "types_qim/ascii_case.h"
#include "types_qim/number_rules.h"
#include "types_qim/type_errors.h"

namespace qiml::types_qim {
namespace {

using detail::invalid_value;
using detail::quoted;

// Bool compares after Unicode lower-casing. Of the non-ASCII characters only
// U+212A KELVIN SIGN lower-cases to ASCII alone ("k"), and U+0130 to "i" plus
// a combining dot; "true" and "false" hold neither letter, so ASCII case
// folding decides exactly.
bool is_bool_text(std::string_view value) {
    if (value == "1" || value == "0") return true;
    return equals_ignoring_ascii_case(value, "true") || equals_ignoring_ascii_case(value, "false");
}

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

Status check_color(std::string_view value) {
    if (value.empty() || value[0] != '#' || (value.size() != 7 && value.size() != 9)) {
        return invalid_value(quoted(value) + " is not in valid color format", "#RRGGBB or #RRGGBBAA hex format",
                             "Invalid color format",
                             "Color " + quoted(value) + " must be #RRGGBB (RGB) or #RRGGBBAA (RGBA)",
                             "Use hex notation: #ff0000 (red), #00ff00 (green), #0000ff (blue), etc.");
    }
    for (std::size_t i = 1; i < value.size(); ++i) {
        if (!is_hex_digit(value[i])) {
            return invalid_value(quoted(value) + " contains invalid hexadecimal digits",
                                 "valid hexadecimal (0-9, a-f)", "Invalid hex in color",
                                 "Color " + quoted(value) + " contains non-hexadecimal characters",
                                 "Use only 0-9 and a-f in hex colors");
        }
    }
    return {};
}

}  // namespace

Result<PrimitiveType> PrimitiveType::from_name(std::string_view name) {
    if (name == "i32") return PrimitiveType(I32);
    if (name == "f64") return PrimitiveType(F64);
    if (name == "string") return PrimitiveType(String);
    if (name == "bool") return PrimitiveType(Bool);
    if (name == "color") return PrimitiveType(Color);
    return detail::unknown_name(name, "primitive types", "Unknown primitive type",
                                "Primitive type " + quoted(name) + " does not exist",
                                "Valid types: i32, f64, string, bool, color");
}

std::string_view PrimitiveType::name() const {
    switch (kind_) {
        case I32: return "i32";
        case F64: return "f64";
        case String: return "string";
        case Bool: return "bool";
        case Color: return "color";
    }
    return "";
}

Status PrimitiveType::validate(std::string_view value, const ExecutionContext&) const { return check(value); }

Status PrimitiveType::check(std::string_view value) const {
    switch (kind_) {
        case I32:
            if (is_i32_text(value)) return {};
            return invalid_value(quoted(value) + " cannot be parsed as i32", "32-bit signed integer",
                                 "Invalid integer", "Value " + quoted(value) + " is not a valid i32",
                                 "Use integer format: 42, -100, 0, etc.");
        case F64:
            if (is_f64_text(value)) return {};
            return invalid_value(quoted(value) + " cannot be parsed as f64", "64-bit floating-point number",
                                 "Invalid floating-point number", "Value " + quoted(value) + " is not a valid f64",
                                 "Use decimal format: 3.14, 2.0, -1.5, etc.");
        case String:
            return {};
        case Bool:
            if (is_bool_text(value)) return {};
            return invalid_value(quoted(value) + " is not a valid boolean", "true, false, 1, or 0",
                                 "Invalid boolean value", "Value " + quoted(value) + " is not a recognized boolean",
                                 "Use: true, false, 1, or 0");
        case Color:
            return check_color(value);
    }
    return {};
}

}  // namespace qiml::types_qim
