#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "error/errors_kept.h"
#include "error/qiml_error.h"

namespace qiml::aot {

// The errors of one compilation, in the order met. The first four live
// inline, so a file with a few bad lines costs no list allocation until the
// errors are handed back. A compilation that keeps only its first error
// drops every later one.
class FrontendErrors {
public:
    static constexpr std::size_t kInlineCapacity = 4;

    explicit FrontendErrors(ErrorsKept kept = ErrorsKept::All) : kept_(kept) {}

    void push(QimlError error);
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    // True once an error went past the inline slots.
    bool spilled() const { return !overflow_.empty(); }
    // All errors in the order pushed; leaves the list empty.
    ErrorList take();

private:
    ErrorsKept kept_;
    std::array<std::optional<QimlError>, kInlineCapacity> inline_;
    std::vector<QimlError> overflow_;
    std::size_t count_ = 0;
};

void push_frontend_error(FrontendErrors& errors, QimlError error);
// None when no error was pushed, otherwise every error in order.
std::optional<ErrorList> finalize_frontend_errors(FrontendErrors&& errors);

}  // namespace qiml::aot
