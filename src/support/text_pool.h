#pragma once

#include <cstddef>
#include <string_view>

#include "support/text.h"

namespace qiml {

// Makes many texts from a few shared blocks: each text too long to be stored
// inline is copied to the end of the current block and refers to its bytes
// there, so a parse that makes a key and a value per statement calls the
// heap once per block, not twice per statement, and the texts it makes lie
// side by side. A block lives as long as any text made from it; the pool
// itself only keeps the current one. Not synchronised: one pool per thread.
class TextPool {
public:
    TextPool() = default;
    TextPool(const TextPool&) = delete;
    TextPool& operator=(const TextPool&) = delete;
    ~TextPool() { drop_current(); }

    Text make(std::string_view text);

private:
    static constexpr std::size_t kFirstBlock = 1024;
    static constexpr std::size_t kLargestBlock = 64 * 1024;
    // A text longer than this gets a block of its own.
    static constexpr std::size_t kLargestShared = kLargestBlock / 8;

    void drop_current() noexcept;

    Text::Block* current_ = nullptr;
    std::size_t used_ = 0;
    std::size_t next_block_ = kFirstBlock;
};

}  // namespace qiml
