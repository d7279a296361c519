#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/error_diagnostics.h"
#include "error/error_variants.h"
#include "support/variant_access.h"

namespace qiml {

// The file an error arose in, when that is not the document in hand (a file
// named by @derive or @import, or the source of a load). The renderer reports
// such an error under this name and text instead of the thread's render context.
class SourceIndex;
class ErrorOrigin {
public:
    ErrorOrigin(std::string origin_path, std::string origin_source);
    ~ErrorOrigin();

    const std::string path;
    const std::string source;
    // Line index of `source`, built on first use.
    const SourceIndex& index() const;

private:
    mutable std::once_flag index_once_;
    mutable std::unique_ptr<SourceIndex> index_;
};

// The library's one error type: one of fifteen variants plus optional
// diagnostics. An error is a plain value, built once with all its fields and
// then only moved; it offers no copy. The payload lives on the heap so that
// results carrying an error stay one pointer wide on the success path.
class QimlError : public VariantAccess<QimlError> {
public:
    QimlError(ErrorVariant variant, std::optional<ErrorDiagnostics> diagnostics = std::nullopt);

    QimlError(QimlError&&) noexcept = default;
    QimlError& operator=(QimlError&&) noexcept = default;
    QimlError(const QimlError&) = delete;
    QimlError& operator=(const QimlError&) = delete;
    ~QimlError();

    const ErrorVariant& variant() const { return payload_->variant; }
    std::size_t index() const { return payload_->variant.index(); }

    std::string_view code() const;
    std::string_view title() const;
    std::string_view default_help() const;
    std::string short_message() const;
    const ErrorDiagnostics* diagnostics() const {
        return payload_->diagnostics ? &*payload_->diagnostics : nullptr;
    }

    // The compiler-style report, the error's text form everywhere.
    std::string render_compiler_style() const;
    // The variant name and every field, diagnostics included. Nothing reads it back.
    std::string debug_string() const;

    // The file the error arose in, or null when it belongs to the document in hand.
    const ErrorOrigin* origin() const { return payload_->origin.get(); }
    // Reports this error under `origin` unless it already names a file of its
    // own (the innermost file wins). Consumes the error.
    QimlError with_origin_if_absent(std::shared_ptr<const ErrorOrigin> origin) &&;

private:
    struct Payload {
        ErrorVariant variant;
        std::optional<ErrorDiagnostics> diagnostics;
        std::shared_ptr<const ErrorOrigin> origin;
    };
    std::unique_ptr<Payload> payload_;
};

using ErrorList = std::vector<QimlError>;

// Builds a one-element list; an initializer list cannot hold move-only errors.
inline ErrorList single_error(QimlError error) {
    ErrorList list;
    list.push_back(std::move(error));
    return list;
}

}  // namespace qiml
