#include "support/text_pool.h"

#include <cstring>

namespace qiml {
namespace {

void copy16(char* to, const char* from) {
    char chunk[16];
    std::memcpy(chunk, from, 16);
    std::memcpy(to, chunk, 16);
}

// Pooled texts are longer than 15 bytes and mostly short: up to 64 bytes are
// copied with overlapping 16-byte moves instead of a library call.
void copy_text(char* to, const char* from, std::size_t n) {
    if (n < 16 || n > 64) {
        std::memcpy(to, from, n);
    } else if (n <= 32) {
        copy16(to, from);
        copy16(to + n - 16, from + n - 16);
    } else {
        copy16(to, from);
        copy16(to + 16, from + 16);
        copy16(to + n - 32, from + n - 32);
        copy16(to + n - 16, from + n - 16);
    }
}

}  // namespace

Text TextPool::make(std::string_view text) {
    if (text.size() <= Text::kInlineCapacity || text.size() > kLargestShared) return Text(text);
    if (current_ == nullptr || current_->size - used_ < text.size()) {
        Text::Block* fresh = Text::new_block(next_block_ < text.size() ? text.size() : next_block_);
        drop_current();
        current_ = fresh;
        used_ = 0;
        if (next_block_ < kLargestBlock) next_block_ *= 2;
    }
    copy_text(current_->data() + used_, text.data(), text.size());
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
