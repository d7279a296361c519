#pragma once

#include <cstdint>
#include <string_view>

#include "error/result.h"
#include "types_qim/type_qim.h"

namespace qiml::types_qim {

// "i32", "f64", "string", "bool" and "color": each is a built-in type and
// also the result of every type's base_type().
class PrimitiveType final : public TypeQIM {
public:
    enum class Kind : std::uint8_t { I32, F64, String, Bool, Color };
    using enum Kind;

    PrimitiveType(Kind kind) : kind_(kind) {}

    // Exact, case-sensitive names; anything else is NotFound.
    static Result<PrimitiveType> from_name(std::string_view name);

    Kind kind() const { return kind_; }
    std::string_view name() const;

    PrimitiveType base_type() const override { return *this; }
    Status validate(std::string_view value, const ExecutionContext& context) const override;
    // The same check; primitive types never read the context.
    Status check(std::string_view value) const;

    friend bool operator==(PrimitiveType a, PrimitiveType b) { return a.kind_ == b.kind_; }

private:
    Kind kind_;
};

}  // namespace qiml::types_qim
