#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "pipeline/execution_descriptor/execution_context.h"
#include "types_qim/mod.h"

namespace qiml::types_qim::testing {

inline const ExecutionContext& empty_context() {
    static const ExecutionContext context("inline");
    return context;
}

// Resolves `path` (which must resolve) and validates `value` with it.
inline Status validate_as(std::string_view path, std::string_view value) {
    auto type = resolve_builtin(path);
    if (!type.ok()) {
        ADD_FAILURE() << "'" << path << "' does not resolve: " << type.error().short_message();
        return {};
    }
    return type.value()->validate(value, empty_context());
}

// The details of an InvalidValue, or a description of what came instead.
inline std::string invalid_value_details(const Status& status) {
    if (status.ok()) return "<accepted>";
    if (const auto* e = status.error().get_if<InvalidValue>()) return e->details;
    return "<not InvalidValue: " + status.error().short_message() + ">";
}

// Every field and diagnostic text of an InvalidValue rejection.
struct InvalidValueTexts {
    std::string details, expected, what, why, fix;
};

inline void expect_invalid_value(const Status& status, const InvalidValueTexts& want) {
    ASSERT_FALSE(status.ok());
    const auto* e = status.error().get_if<InvalidValue>();
    ASSERT_NE(e, nullptr) << status.error().short_message();
    EXPECT_EQ(e->details, want.details);
    EXPECT_EQ(e->expected, want.expected);
    const ErrorDiagnostics* d = status.error().diagnostics();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->what, want.what);
    EXPECT_EQ(d->why, want.why);
    EXPECT_EQ(d->fix, want.fix);
}

// Every field and diagnostic text of a NotFound.
struct NotFoundTexts {
    std::string key, context, what, why, fix;
};

inline void expect_not_found(const QimlError& error, const NotFoundTexts& want) {
    const auto* e = error.get_if<NotFound>();
    ASSERT_NE(e, nullptr) << error.short_message();
    EXPECT_EQ(e->key, want.key);
    EXPECT_EQ(e->context, want.context);
    const ErrorDiagnostics* d = error.diagnostics();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->what, want.what);
    EXPECT_EQ(d->why, want.why);
    EXPECT_EQ(d->fix, want.fix);
}

}  // namespace qiml::types_qim::testing
