#pragma once

#include <string>
#include <string_view>

#include "error/qiml_error.h"

// Builders for the rejections of the built-in types, which always carry
// diagnostics. Only reached on failure, so they may allocate freely.
namespace qiml::types_qim::detail {

// The text between single quotes, as the messages quote names and values.
inline std::string quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '\'';
    out += text;
    out += '\'';
    return out;
}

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
