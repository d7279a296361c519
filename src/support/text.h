#pragma once

#include <atomic>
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

namespace text_detail {
// The blocks made on this thread while a TextLocalScope is open (see there);
// null when none is open.
extern thread_local std::vector<void*>* local_blocks;
}  // namespace text_detail

// Immutable text, cheap to copy: keys, values and registry names. Up to 15
// bytes are stored inline (no allocation); longer texts live in one shared,
// reference-counted block, so a copy costs a counter increment, never a deep
// copy. The counter is atomic because trees that share texts may be read from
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

    const char* data() const noexcept { return is_heap() ? block()->data() : bytes_; }
    std::size_t size() const noexcept {
        return is_heap() ? block()->size : static_cast<std::size_t>(bytes_[kTagByte]);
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
    static constexpr std::size_t kInlineCapacity = 15;
    static constexpr std::size_t kTagByte = 15;
    static constexpr char kHeapTag = static_cast<char>(0x80);

    struct Block {
        std::atomic<std::uint32_t> refs;
        // Made inside a TextLocalScope that is still open: only the thread
        // that made it can reach it, so the counter needs no atomic update.
        // A local block whose count falls to 0 is freed when the scope closes.
        bool local;
        std::size_t size;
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
    friend class TextLocalScope;

    bool is_heap() const noexcept { return bytes_[kTagByte] == kHeapTag; }
    Block* block() const noexcept {
        Block* b;
        std::memcpy(&b, bytes_, sizeof b);
        return b;
    }
    void set_inline_size(std::size_t n) noexcept { bytes_[kTagByte] = static_cast<char>(n); }

    void assign(std::string_view text) {
        if (text.size() <= kInlineCapacity) {
            if (!text.empty()) std::memcpy(bytes_, text.data(), text.size());
            set_inline_size(text.size());
            return;
        }
        void* memory = ::operator new(sizeof(Block) + text.size());
        Block* b = new (memory) Block{{1}, false, text.size()};
        std::memcpy(b->data(), text.data(), text.size());
        std::memcpy(bytes_, &b, sizeof b);
        bytes_[kTagByte] = kHeapTag;
        if (text_detail::local_blocks != nullptr) register_local(b);
    }
    // Outside the header's hot path: records `b` with the open scope.
    static void register_local(Block* b) noexcept;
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
