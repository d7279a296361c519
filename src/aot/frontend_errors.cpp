#include "aot/frontend_errors.h"

namespace qiml::aot {

void FrontendErrors::push(QimlError error) {
    if (kept_ == ErrorsKept::First && count_ > 0) return;
    if (count_ < kInlineCapacity) {
        inline_[count_].emplace(std::move(error));
    } else {
        overflow_.push_back(std::move(error));
    }
    ++count_;
}

ErrorList FrontendErrors::take() {
    ErrorList list;
    list.reserve(count_);
    for (std::size_t i = 0; i < count_ && i < kInlineCapacity; ++i) {
        list.push_back(std::move(*inline_[i]));
        inline_[i].reset();
    }
    for (QimlError& error : overflow_) list.push_back(std::move(error));
    overflow_.clear();
    count_ = 0;
    return list;
}

void push_frontend_error(FrontendErrors& errors, QimlError error) { errors.push(std::move(error)); }

std::optional<ErrorList> finalize_frontend_errors(FrontendErrors&& errors) {
    if (errors.empty()) return std::nullopt;
    return errors.take();
}

}  // namespace qiml::aot
