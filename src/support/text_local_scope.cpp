#include "support/text_local_scope.h"

#include <new>

namespace qiml {

namespace text_detail {
thread_local std::vector<void*>* local_blocks = nullptr;
}  // namespace text_detail

void Text::register_local(Block* b) noexcept {
    try {
        text_detail::local_blocks->push_back(b);
        b->local = true;
    } catch (const std::bad_alloc&) {
        // Left shared: slower to copy, equally correct.
    }
}

TextLocalScope::TextLocalScope() {
    if (text_detail::local_blocks != nullptr) return;
    outermost_ = true;
    text_detail::local_blocks = &blocks_;
}

TextLocalScope::~TextLocalScope() {
    if (!outermost_) return;
    text_detail::local_blocks = nullptr;
    publish();
}

void TextLocalScope::publish() noexcept {
    for (void* entry : blocks_) {
        auto* b = static_cast<Text::Block*>(entry);
        if (b->refs.load(std::memory_order_relaxed) == 0) {
            b->~Block();
            ::operator delete(b);
        } else {
            b->local = false;
        }
    }
    blocks_.clear();
}

}  // namespace qiml
