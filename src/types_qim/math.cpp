#include "types_qim/math.h"

#include <string>

#include "types_qim/list.h"
#include "types_qim/value_trim.h"
#include "types_qim/number_rules.h"
#include "types_qim/type_errors.h"

namespace qiml::types_qim {
namespace {

struct MathEntry {
    std::string_view name;
    std::size_t components;
};

// Indexed by MathTypes::Kind.
constexpr MathEntry kMathEntries[] = {
    {"vector2", 2}, {"vector3", 3}, {"vector4", 4}, {"quaternion", 4}, {"matrix3x3", 9}, {"matrix4x4", 16},
};

}  // namespace

Result<MathTypes> MathTypes::from_name(std::string_view name) {
    for (std::size_t i = 0; i < std::size(kMathEntries); ++i) {
        if (kMathEntries[i].name == name) return MathTypes(static_cast<Kind>(i));
    }
    return detail::unknown_name(name, "math types", "Unknown math type",
                                "Math type " + detail::quoted(name) + " is not recognized",
                                "Valid types: vector2, vector3, vector4, quaternion, matrix3x3, matrix4x4");
}

std::string_view MathTypes::name() const { return kMathEntries[static_cast<std::size_t>(kind_)].name; }

std::size_t MathTypes::component_count() const {
    return kMathEntries[static_cast<std::size_t>(kind_)].components;
}

Status MathTypes::validate(std::string_view value, const ExecutionContext&) const { return check(value); }

Status MathTypes::check(std::string_view text) const {
    // A document writes the numbers as an inline list, whose text form
    // encloses them in one pair of brackets; bare numbers are taken too.
    const std::string_view value = bracket_enclosed_body(text).value_or(text);
    // Split at every comma without copying; a bad part is reported before a
    // wrong count, so the parts are checked as they are found.
    std::size_t count = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = value.find(',', start);
        const std::size_t end = comma == std::string_view::npos ? value.size() : comma;
        const std::string_view part = trim_value(value.substr(start, end - start));
        if (!is_f64_text(part)) {
            return detail::invalid_value(detail::quoted(part) + " is not a valid number",
                                         "floating-point number (f64)", "Invalid number in vector/matrix",
                                         "Component " + detail::quoted(part) + " could not be parsed as a number",
                                         "Use decimal notation: 1.0, 2.5, -3.14, etc.");
        }
        ++count;
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    const std::size_t n = component_count();
    if (count == n) return {};
    const std::string expected = std::to_string(n);
    const std::string got = std::to_string(count);
    return detail::invalid_value("Expected " + expected + " components, got " + got,
                                 expected + " comma-separated numbers", "Wrong number of components",
                                 "Type " + detail::quoted(name()) + " requires " + expected + " values, but " + got +
                                     " were provided",
                                 "Provide exactly " + expected + " numbers separated by commas");
}

}  // namespace qiml::types_qim
