#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "error/result.h"
#include "types_qim/primitive_type.h"
#include "types_qim/type_qim.h"

namespace qiml::types_qim {

// Vectors, the quaternion and matrices, written as comma-separated numbers,
// bare or enclosed in one pair of brackets as an inline list's text form.
class MathTypes final : public TypeQIM {
public:
    enum class Kind : std::uint8_t { Vector2, Vector3, Vector4, Quaternion, Matrix3x3, Matrix4x4 };
    using enum Kind;

    MathTypes(Kind kind) : kind_(kind) {}

    // Exact lower-case names ("vector3"); anything else is NotFound.
    static Result<MathTypes> from_name(std::string_view name);

    Kind kind() const { return kind_; }
    std::string_view name() const;
    std::size_t component_count() const;

    PrimitiveType base_type() const override { return PrimitiveType::F64; }
    Status validate(std::string_view value, const ExecutionContext& context) const override;
    // The same check; math types never read the context.
    Status check(std::string_view value) const;

    friend bool operator==(MathTypes a, MathTypes b) { return a.kind_ == b.kind_; }

private:
    Kind kind_;
};

}  // namespace qiml::types_qim
