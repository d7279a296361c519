#include "types_qim/mod.h"

#include <utility>

#include "types_qim/type_errors.h"

namespace qiml::types_qim {
namespace {

template <class T>
Result<BuiltinTypeView> widen(Result<T> resolved) {
    if (!resolved.ok()) return std::move(resolved).error();
    return BuiltinTypeView(std::move(resolved).value());
}

}  // namespace

Result<BuiltinTypeView> resolve_builtin_view(std::string_view path) {
    if (auto inner = ListType::parse_inner_view(path)) return BuiltinTypeView(ListTypeView(*inner));
    const std::size_t separator = path.find("::");
    if (separator == std::string_view::npos) return widen(PrimitiveType::from_name(path));
    const std::string_view module = path.substr(0, separator);
    const std::string_view name = path.substr(separator + 2);
    if (module == "math") return widen(MathTypes::from_name(name));
    if (module == "time") return widen(TimeTypes::from_name(name));
    if (module == "physics") return widen(PhysicsTypes::from_name(name));
    return detail::unknown_name(path, "builtin types", "Unknown builtin type",
                                "Type path " + detail::quoted(path) + " does not match any builtin type",
                                "Valid formats: math::vector3, time::datetime, physics::kilogram, i32, list<i32>, etc.");
}

Result<std::unique_ptr<TypeQIM>> resolve_builtin(std::string_view path) {
    Result<BuiltinTypeView> resolved = resolve_builtin_view(path);
    if (!resolved.ok()) return std::move(resolved).error();
    return std::visit(
        [](const auto& type) -> std::unique_ptr<TypeQIM> {
            using T = std::decay_t<decltype(type)>;
            if constexpr (std::is_same_v<T, ListTypeView>) {
                return std::make_unique<ListType>(Text(type.inner_type));
            } else {
                return std::make_unique<T>(type);
            }
        },
        resolved.value());
}

const TypeQIM& as_type_qim(const BuiltinTypeView& type) {
    return std::visit([](const auto& alternative) -> const TypeQIM& { return alternative; }, type);
}

}  // namespace qiml::types_qim
