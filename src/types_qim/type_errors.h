#pragma once

#include <string>
#include <string_view>

#include "error/qiml_error.h"
#include "support/quoted_text.h"

// Builders for the rejections of the built-in types, which always carry
// diagnostics. Only reached on failure, so they may allocate freely.
namespace qiml::types_qim::detail {

using qiml::quoted;

inline QimlError invalid_value(std::string details, std::string expected, std::string what, std::string why,
                               std::string fix) {
    return QimlError(InvalidValue{std::move(details), std::move(expected)},
                     ErrorDiagnostics{std::move(what), std::move(why), std::move(fix)});
}

inline QimlError unknown_name(std::string_view name, std::string context, std::string what, std::string why,
                              std::string fix) {
    return QimlError(NotFound{std::string(name), std::move(context)},
                     ErrorDiagnostics{std::move(what), std::move(why), std::move(fix)});
}

}  // namespace qiml::types_qim::detail
