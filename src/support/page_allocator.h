#pragma once

#include <cstddef>
#include <new>
#include <vector>

namespace qiml {

// Blocks of at least this many bytes come straight from the system.
inline constexpr std::size_t kSystemPagesBlock = std::size_t{128} << 10;

// Bytes of whole pages from the system, given back to it when freed; null
// when the system has none to give.
void* allocate_system_pages(std::size_t bytes) noexcept;
void free_system_pages(void* block, std::size_t bytes) noexcept;

// An allocator for large arrays that are built, used for a while and then
// dropped, such as the index of a text that errors are reported against.
// Once malloc has seen a large block freed, it serves blocks of that size
// from the thread's own heap and keeps them there when they are freed, so
// each thread that once built such an array would keep its memory for good;
// a large block from here goes back to the system as soon as it is freed.
// Small blocks come from operator new.
template <class T>
struct PageAllocator {
    using value_type = T;

    PageAllocator() = default;
    template <class U>
    PageAllocator(const PageAllocator<U>&) noexcept {}

    T* allocate(std::size_t count) {
        const std::size_t bytes = count * sizeof(T);
        if (bytes < kSystemPagesBlock) return static_cast<T*>(::operator new(bytes));
        void* block = allocate_system_pages(bytes);
        if (block == nullptr) throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* items, std::size_t count) noexcept {
        const std::size_t bytes = count * sizeof(T);
        if (bytes < kSystemPagesBlock) {
            ::operator delete(items);
        } else {
            free_system_pages(items, bytes);
        }
    }

    template <class U>
    bool operator==(const PageAllocator<U>&) const noexcept {
        return true;
    }
};

template <class T>
using PageVector = std::vector<T, PageAllocator<T>>;

}  // namespace qiml
