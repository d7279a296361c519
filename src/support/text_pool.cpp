#include "support/text_pool.h"

#include <cstring>

namespace qiml {

Text TextPool::make(std::string_view text) {
    if (text.size() <= Text::kInlineCapacity || text.size() > kLargestShared) return Text(text);
    if (current_ == nullptr || current_->size - used_ < text.size()) {
        Text::Block* fresh = Text::new_block(next_block_ < text.size() ? text.size() : next_block_);
        drop_current();
        current_ = fresh;
        used_ = 0;
        if (next_block_ < kLargestBlock) next_block_ *= 2;
    }
    std::memcpy(current_->data() + used_, text.data(), text.size());
    Text made = Text::slice(current_, static_cast<std::uint32_t>(used_), static_cast<std::uint32_t>(text.size()));
    used_ += text.size();
    return made;
}

void TextPool::drop_current() noexcept {
    if (current_ == nullptr) return;
    if (current_->drop_ref()) {
        current_->~Block();
        ::operator delete(current_);
    }
    current_ = nullptr;
}

}  // namespace qiml
