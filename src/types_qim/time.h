#pragma once

#include <cstdint>
#include <string_view>

#include "error/result.h"
#include "types_qim/primitive_type.h"
#include "types_qim/type_qim.h"

namespace qiml::types_qim {

// A date-time, a duration and four numeric time quantities.
class TimeTypes final : public TypeQIM {
public:
    enum class Kind : std::uint8_t { DateTime, Duration, Year, Day, Hour, Minute };
    using enum Kind;

    TimeTypes(Kind kind) : kind_(kind) {}

    // Exact lower-case names ("datetime"); anything else is NotFound.
    static Result<TimeTypes> from_name(std::string_view name);

    Kind kind() const { return kind_; }
    std::string_view name() const;

    PrimitiveType base_type() const override { return PrimitiveType::F64; }
    Status validate(std::string_view value, const ExecutionContext& context) const override;
    // The same check; time types never read the context.
    Status check(std::string_view value) const;

    friend bool operator==(TimeTypes a, TimeTypes b) { return a.kind_ == b.kind_; }

private:
    Kind kind_;
};

namespace time {

// The first ten bytes are a date "YYYY-MM-DD" (digits only, no range
// check); whatever follows is not examined.
Status validate_datetime(std::string_view value);
// Exactly three "-"-separated parts of 4, 2 and 2 decimal digits.
bool validate_date_part(std::string_view date);
// The whole value is a number by the f64 rule; `label` names the quantity
// in the error ("Invalid Year").
Status validate_numeric(std::string_view value, std::string_view label);

}  // namespace time

}  // namespace qiml::types_qim
