#include "types_qim/time.h"

#include <string>

#include "types_qim/number_rules.h"
#include "types_qim/type_errors.h"

namespace qiml::types_qim {
namespace {

struct TimeEntry {
    std::string_view name;
    std::string_view label;  // names the quantity in errors; none for DateTime
};

// Indexed by TimeTypes::Kind.
constexpr TimeEntry kTimeEntries[] = {
    {"datetime", ""}, {"duration", "Duration"}, {"year", "Year"},
    {"day", "Day"},   {"hour", "Hour"},         {"minute", "Minute"},
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

Result<TimeTypes> TimeTypes::from_name(std::string_view name) {
    for (std::size_t i = 0; i < std::size(kTimeEntries); ++i) {
        if (kTimeEntries[i].name == name) return TimeTypes(static_cast<Kind>(i));
    }
    return detail::unknown_name(name, "time types", "Unknown time type",
                                "Time type " + detail::quoted(name) + " is not recognized",
                                "Valid types: datetime, duration, year, day, hour, minute");
}

std::string_view TimeTypes::name() const { return kTimeEntries[static_cast<std::size_t>(kind_)].name; }

Status TimeTypes::validate(std::string_view value, const ExecutionContext&) const { return check(value); }

Status TimeTypes::check(std::string_view value) const {
    switch (kind_) {
        case DateTime:
            return time::validate_datetime(value);
        case Duration:
            // An ISO 8601 duration is only recognised by its leading "P".
            if (!value.empty() && value[0] == 'P') return {};
            break;
        case Year:
        case Day:
        case Hour:
        case Minute:
            break;
    }
    return time::validate_numeric(value, kTimeEntries[static_cast<std::size_t>(kind_)].label);
}

namespace time {

Status validate_datetime(std::string_view value) {
    // The date part must be ASCII, so a character cut at byte 10 fails the
    // digit test by itself.
    if (value.size() >= 10 && validate_date_part(value.substr(0, 10))) return {};
    return detail::invalid_value(detail::quoted(value) + " is not a valid ISO 8601 date/time",
                                 "YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS format", "Invalid datetime format",
                                 "DateTime " + detail::quoted(value) + " does not match ISO 8601 format",
                                 "Use format: 2024-03-24 or 2024-03-24T14:30:00");
}

bool validate_date_part(std::string_view date) {
    // Digits are never "-", so three parts of 4, 2 and 2 digits are exactly
    // ten bytes with the separators at 4 and 7.
    if (date.size() != 10) return false;
    for (std::size_t i = 0; i < date.size(); ++i) {
        const bool separator = i == 4 || i == 7;
        if (separator ? date[i] != '-' : !is_digit(date[i])) return false;
    }
    return true;
}

Status validate_numeric(std::string_view value, std::string_view label) {
    if (is_f64_text(value)) return {};
    return detail::invalid_value(detail::quoted(value) + " is not a valid number", "floating-point number",
                                 "Invalid " + std::string(label),
                                 "Value " + detail::quoted(value) + " cannot be parsed as a number",
                                 "Use numeric notation: 10.5, 3, -2.5, etc.");
}

}  // namespace time

}  // namespace qiml::types_qim
