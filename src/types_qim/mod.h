#pragma once

#include <memory>
#include <string_view>
#include <variant>

#include "error/result.h"
#include "types_qim/list.h"
#include "types_qim/math.h"
#include "types_qim/physics.h"
#include "types_qim/primitive_type.h"
#include "types_qim/time.h"
#include "types_qim/type_qim.h"

namespace qiml::types_qim {

// A resolved built-in type held by value, for callers that validate many
// values: resolving allocates nothing. A list alternative borrows its
// element path from the path text, so the view is valid while that lives.
using BuiltinTypeView = std::variant<PrimitiveType, MathTypes, TimeTypes, PhysicsTypes, ListTypeView>;

// Turns a type path into a built-in type:
//   "list<" T ">" (trimmed; T trimmed and non-empty, examined only on use),
//   "math::", "time::" or "physics::" followed by a name (family word exact),
//   or exactly "i32", "f64", "string", "bool" or "color".
// A family's or the primitives' NotFound is returned unchanged; a path with
// "::" and any other family word is NotFound in "builtin types".
Result<BuiltinTypeView> resolve_builtin_view(std::string_view path);

// The same resolution as an owned object, independent of the path text.
Result<std::unique_ptr<TypeQIM>> resolve_builtin(std::string_view path);

// The alternative held, through the common interface.
const TypeQIM& as_type_qim(const BuiltinTypeView& type);

}  // namespace qiml::types_qim
