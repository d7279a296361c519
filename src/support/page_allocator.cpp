#include "support/page_allocator.h"

#include <sys/mman.h>

namespace qiml {

void* allocate_system_pages(std::size_t bytes) noexcept {
    void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return block == MAP_FAILED ? nullptr : block;
}

void free_system_pages(void* block, std::size_t bytes) noexcept { ::munmap(block, bytes); }

}  // namespace qiml
