#pragma once

#include <string_view>

#include "error/result.h"

namespace qiml {
class ExecutionContext;
}

namespace qiml::types_qim {

class PrimitiveType;

// A built-in type: it accepts or rejects value text, never converts it.
// Implementations hold no mutable state and may be shared across threads.
class TypeQIM {
public:
    virtual ~TypeQIM() = default;

    // The primitive kind in which values of the type are held.
    virtual PrimitiveType base_type() const = 0;
    // Success, or one error whose diagnostics are set. The value is taken as
    // given; only the list type trims it.
    virtual Status validate(std::string_view value, const ExecutionContext& context) const = 0;

protected:
    // Copyable only as part of a concrete type, so that nothing is sliced.
    TypeQIM() = default;
    TypeQIM(const TypeQIM&) = default;
    TypeQIM& operator=(const TypeQIM&) = default;
};

}  // namespace qiml::types_qim
