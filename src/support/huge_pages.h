#pragma once

#include <cstddef>
#include <vector>

namespace qiml {

// The large arrays of an evaluation (tokens, statements, task lists) are
// fresh memory, and faulting it in page by page costs more than filling it.
// This hints that the whole 2 MiB pages inside [data, data + bytes) may be
// backed by huge pages; smaller ranges are left alone. Only a hint: it
// changes no content and may be ignored.
void advise_huge_pages(const void* data, std::size_t bytes);

// reserve(), then the hint for the reserved storage.
template <class T, class Allocator>
void reserve_large(std::vector<T, Allocator>& items, std::size_t count) {
    items.reserve(count);
    advise_huge_pages(items.data(), items.capacity() * sizeof(T));
}

}  // namespace qiml
