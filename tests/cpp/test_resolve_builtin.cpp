#include "types_qim/mod.h"

#include <gtest/gtest.h>

#include <string>

#include "builtin_type_test_support.h"

namespace qiml::types_qim {
namespace {

// "family:name" of a resolved type, or the NotFound's "!key|context".
std::string describe(const Result<BuiltinTypeView>& resolved) {
    if (!resolved.ok()) {
        const auto* e = resolved.error().get_if<NotFound>();
        return e ? "!" + e->key + "|" + e->context : "!" + resolved.error().short_message();
    }
    return std::visit(
        [](const auto& t) -> std::string {
            using T = std::decay_t<decltype(t)>;
            if constexpr (std::is_same_v<T, PrimitiveType>) return "primitive:" + std::string(t.name());
            if constexpr (std::is_same_v<T, MathTypes>) return "math:" + std::string(t.name());
            if constexpr (std::is_same_v<T, TimeTypes>) return "time:" + std::string(t.name());
            if constexpr (std::is_same_v<T, PhysicsTypes>) return "physics:" + std::string(t.display_name());
            if constexpr (std::is_same_v<T, ListTypeView>) return "list:" + std::string(t.inner_type);
        },
        resolved.value());
}

TEST(ResolveBuiltin, TypePaths) {
    const std::pair<std::string, std::string> cases[] = {
        {"i32", "primitive:i32"},
        {"color", "primitive:color"},
        {"list<i32>", "list:i32"},
        {" list<i32> ", "list:i32"},
        {"list< i32 >", "list:i32"},
        {"list<list<i32>>", "list:list<i32>"},
        {"list<foo>", "list:foo"},  // the element type is examined only on use
        {"math::vector3", "math:vector3"},
        {"time::datetime", "time:datetime"},
        {"physics::kilogram", "physics:kilogram"},
        {"physics::Kilogram", "physics:kilogram"},
        {"physics::kilo_gram", "physics:kilogram"},
        {"physics::KILO-GRAM", "physics:kilogram"},
        {"physics::atomicMassUnit", "physics:dalton"},
        {"physics::dalton", "physics:dalton"},
        {"physics::squareMeter", "physics:squareMeter"},
        // Not list types: the whole path goes to the primitive names.
        {"list<>", "!list<>|primitive types"},
        {"list<i32", "!list<i32|primitive types"},
        {"LIST<i32>", "!LIST<i32>|primitive types"},
        {" i32", "! i32|primitive types"},
        {"I32", "!I32|primitive types"},
        {"", "!|primitive types"},
        // Unknown family words.
        {"Math::vector3", "!Math::vector3|builtin types"},
        {"units::meter", "!units::meter|builtin types"},
        {" math::vector3", "! math::vector3|builtin types"},
        {"::i32", "!::i32|builtin types"},
        // The name after the first "::" goes to the family as is.
        {"math::vector3::x", "!vector3::x|math types"},
        {"math::", "!|math types"},
        {"time::DateTime", "!DateTime|time types"},
        {"physics::", "!|physics types"},
        {"physics::kilogram ", "!kilogram |physics types"},
        {"physics::kg", "!kg|physics types"},
        {"physics:::meter", "!:meter|physics types"},
    };
    for (const auto& [path, expected] : cases) {
        SCOPED_TRACE("'" + path + "'");
        EXPECT_EQ(describe(resolve_builtin_view(path)), expected);
        // The owned form resolves the same way.
        auto owned = resolve_builtin(path);
        EXPECT_EQ(owned.ok(), expected[0] != '!');
        if (!owned.ok()) {
            const auto* e = owned.error().get_if<NotFound>();
            ASSERT_NE(e, nullptr);
            EXPECT_EQ("!" + e->key + "|" + e->context, expected);
        }
    }
}

TEST(ResolveBuiltin, UnknownPathDiagnostics) {
    auto resolved = resolve_builtin("units::meter");
    ASSERT_FALSE(resolved.ok());
    testing::expect_not_found(
        resolved.error(),
        {"units::meter", "builtin types", "Unknown builtin type",
         "Type path 'units::meter' does not match any builtin type",
         "Valid formats: math::vector3, time::datetime, physics::kilogram, i32, list<i32>, etc."});
}

TEST(ResolveBuiltin, ResolvedTypesReportTheirBaseType) {
    const std::pair<const char*, PrimitiveType> cases[] = {
        {"i32", PrimitiveType::I32},          {"bool", PrimitiveType::Bool},
        {"list<i32>", PrimitiveType::String}, {"math::matrix4x4", PrimitiveType::F64},
        {"time::year", PrimitiveType::F64},   {"physics::baud", PrimitiveType::I32},
        {"physics::meter", PrimitiveType::F64},
    };
    for (const auto& [path, base] : cases) {
        auto owned = resolve_builtin(path);
        ASSERT_TRUE(owned.ok()) << path;
        EXPECT_EQ(owned.value()->base_type(), base) << path;
        auto view = resolve_builtin_view(path);
        ASSERT_TRUE(view.ok()) << path;
        EXPECT_EQ(as_type_qim(view.value()).base_type(), base) << path;
    }
}

TEST(ResolveBuiltin, TheOwnedListTypeOutlivesThePathText) {
    std::unique_ptr<TypeQIM> type;
    {
        std::string path = "list<physics::kilogramPerCubicMeter>";
        auto resolved = resolve_builtin(path);
        ASSERT_TRUE(resolved.ok());
        type = std::move(resolved).value();
        path.assign(path.size(), 'x');
    }
    EXPECT_TRUE(type->validate("[1.5, 2]", testing::empty_context()).ok());
    EXPECT_FALSE(type->validate("[heavy]", testing::empty_context()).ok());
}

}  // namespace
}  // namespace qiml::types_qim
