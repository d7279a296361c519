#pragma once

#include <atomic>
#include <bit>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace qiml {

class TextLocalScope;
class TextPool;

namespace text_detail {
// The blocks made on this thread while a TextLocalScope is open (see there);
// null when none is open.
extern thread_local std::vector<void*>* local_blocks;
}  // namespace text_detail

// Immutable text, cheap to copy: keys, values and registry names. Up to 15
// bytes are stored inline (no allocation); longer texts live in a shared,
// reference-counted block, so a copy costs a counter increment, never a deep
// copy. A block holds one text, or many when a TextPool carves them from it.
// The counter is atomic because trees that share texts may be read from
// several threads; a block made inside a TextLocalScope, which no other
// thread can see yet, counts with plain arithmetic until the scope closes.
class Text {
public:
    Text() noexcept { set_inline_size(0); }
    Text(std::string_view text) { assign(text); }
    Text(const char* text) : Text(std::string_view(text)) {}
    Text(const std::string& text) : Text(std::string_view(text)) {}

    Text(const Text& other) noexcept {
        std::memcpy(bytes_, other.bytes_, sizeof bytes_);
        if (is_heap()) block()->add_ref();
    }
    Text(Text&& other) noexcept {
        std::memcpy(bytes_, other.bytes_, sizeof bytes_);
        other.set_inline_size(0);
    }
    Text& operator=(const Text& other) noexcept {
        if (this != &other) {
            Text copy(other);
            swap(copy);
        }
        return *this;
    }
    Text& operator=(Text&& other) noexcept {
        if (this != &other) {
            release();
            std::memcpy(bytes_, other.bytes_, sizeof bytes_);
            other.set_inline_size(0);
        }
        return *this;
    }
    ~Text() { release(); }

    const char* data() const noexcept { return is_heap() ? block()->data() + heap_offset() : bytes_; }
    std::size_t size() const noexcept {
        if (!is_heap()) return static_cast<unsigned char>(bytes_[kTagByte]);
        const std::uint32_t size = heap_size();
        return size != kSizeInBlock ? size : block()->size;
    }
    bool empty() const noexcept { return size() == 0; }
    std::string_view view() const noexcept { return {data(), size()}; }
    operator std::string_view() const noexcept { return view(); }
    std::string str() const { return std::string(view()); }

    void swap(Text& other) noexcept {
        char tmp[sizeof bytes_];
        std::memcpy(tmp, bytes_, sizeof bytes_);
        std::memcpy(bytes_, other.bytes_, sizeof bytes_);
        std::memcpy(other.bytes_, tmp, sizeof bytes_);
    }

    friend bool operator==(const Text& a, const Text& b) noexcept { return a.view() == b.view(); }
    friend bool operator==(const Text& a, std::string_view b) noexcept { return a.view() == b; }
    friend bool operator==(const Text& a, const char* b) noexcept { return a.view() == std::string_view(b); }
    friend std::strong_ordering operator<=>(const Text& a, const Text& b) noexcept {
        return a.view() <=> b.view();
    }
    friend std::strong_ordering operator<=>(const Text& a, std::string_view b) noexcept {
        return a.view() <=> b;
    }

private:
    friend class TextLocalScope;
    friend class TextPool;

    static constexpr std::size_t kInlineCapacity = 15;
    static constexpr std::size_t kTagByte = 15;
    static constexpr char kHeapTag = static_cast<char>(0x80);
    // A heap text is a block pointer (bytes 0-7), the text's offset in the
    // block (bytes 8-11) and its size (bytes 12-14); a size that does not fit
    // in those 24 bits is read from the block, whose one text it then is.
    static constexpr std::size_t kOffsetByte = 8;
    static constexpr std::size_t kSizeByte = 12;
    static constexpr std::uint32_t kSizeInBlock = 0xFFFFFF;

    struct Block {
        std::atomic<std::uint32_t> refs;
        // Made inside a TextLocalScope that is still open: only the thread
        // that made it can reach it, so the counter needs no atomic update.
        // A local block whose count falls to 0 is freed when the scope closes.
        bool local;
        std::size_t size;  // bytes of text the block holds
        char* data() { return reinterpret_cast<char*>(this + 1); }

        void add_ref() noexcept {
            if (local) {
                refs.store(refs.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
            } else {
                refs.fetch_add(1, std::memory_order_relaxed);
            }
        }
        // True when the caller must free the block.
        bool drop_ref() noexcept {
            if (local) {
                refs.store(refs.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
                return false;
            }
            return refs.fetch_sub(1, std::memory_order_acq_rel) == 1;
        }
    };

    // A new block for `size` bytes, counted once, registered with the open
    // TextLocalScope if there is one.
    static Block* new_block(std::size_t size) {
        void* memory = ::operator new(sizeof(Block) + size);
        Block* b = new (memory) Block{{1}, false, size};
        if (text_detail::local_blocks != nullptr) register_local(b);
        return b;
    }
    // Outside the header's hot path: records `b` with the open scope.
    static void register_local(Block* b) noexcept;

    // The text of `size` bytes at `offset` in `b`, which gains a reference.
    static Text slice(Block* b, std::uint32_t offset, std::uint32_t size) noexcept {
        Text text;
        text.point_at(b, offset, size);
        b->add_ref();
        return text;
    }

    bool is_heap() const noexcept { return bytes_[kTagByte] == kHeapTag; }
    Block* block() const noexcept {
        Block* b;
        std::memcpy(&b, bytes_, sizeof b);
        return b;
    }
    std::uint32_t heap_offset() const noexcept {
        std::uint32_t offset;
        std::memcpy(&offset, bytes_ + kOffsetByte, sizeof offset);
        return offset;
    }
    std::uint32_t heap_size() const noexcept {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes_ + kSizeByte);
        return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16);
    }
    void set_inline_size(std::size_t n) noexcept { bytes_[kTagByte] = static_cast<char>(n); }
    // Written as two whole words: a text is often copied right after it is
    // made, and a copy that reads what several narrow stores wrote stalls.
    void point_at(Block* b, std::uint32_t offset, std::uint32_t size) noexcept {
        if constexpr (std::endian::native == std::endian::little && sizeof(Block*) == 8) {
            const std::uint64_t words[2] = {
                reinterpret_cast<std::uintptr_t>(b),
                std::uint64_t{offset} | (std::uint64_t{size & 0xFFFFFF} << 32) |
                    (std::uint64_t{static_cast<unsigned char>(kHeapTag)} << 56),
            };
            std::memcpy(bytes_, words, sizeof bytes_);
        } else {
            std::memcpy(bytes_, &b, sizeof b);
            std::memcpy(bytes_ + kOffsetByte, &offset, sizeof offset);
            bytes_[kSizeByte] = static_cast<char>(size & 0xFF);
            bytes_[kSizeByte + 1] = static_cast<char>((size >> 8) & 0xFF);
            bytes_[kSizeByte + 2] = static_cast<char>((size >> 16) & 0xFF);
            bytes_[kTagByte] = kHeapTag;
        }
    }

    void assign(std::string_view text) {
        if (text.size() <= kInlineCapacity) {
            assign_inline(text.data(), text.size());
            return;
        }
        Block* b = new_block(text.size());
        std::memcpy(b->data(), text.data(), text.size());
        const std::uint32_t size = text.size() < kSizeInBlock ? static_cast<std::uint32_t>(text.size()) : kSizeInBlock;
        point_at(b, 0, size);
    }
    // The bytes and the size tag as two whole words, read with loads that
    // stay inside the text (see point_at for why whole words).
    void assign_inline(const char* p, std::size_t n) noexcept {
        if constexpr (std::endian::native == std::endian::little) {
            std::uint64_t low = 0;
            std::uint64_t high = 0;
            if (n >= 8) {
                std::memcpy(&low, p, 8);
                if (n > 8) {
                    std::memcpy(&high, p + n - 8, 8);
                    high >>= (16 - n) * 8;  // keeps bytes 8 to n - 1
                }
            } else if (n >= 4) {
                std::uint32_t head, tail;
                std::memcpy(&head, p, 4);
                std::memcpy(&tail, p + n - 4, 4);
                low = head | (std::uint64_t{tail} << ((n - 4) * 8));
            } else {
                for (std::size_t i = 0; i < n; ++i) low |= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
            }
            high |= std::uint64_t{n} << 56;
            const std::uint64_t words[2] = {low, high};
            std::memcpy(bytes_, words, sizeof bytes_);
        } else {
            if (n != 0) std::memcpy(bytes_, p, n);
            set_inline_size(n);
        }
    }
    void release() noexcept {
        if (!is_heap()) return;
        Block* b = block();
        if (b->drop_ref()) {
            b->~Block();
            ::operator delete(b);
        }
        set_inline_size(0);
    }

    alignas(8) char bytes_[16];
};

inline std::string operator+(std::string lhs, const Text& rhs) { return lhs.append(rhs.view()); }

}  // namespace qiml
