#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace qiml {

// Small blocks for the nodes of one container: carved from slabs that grow
// as the container does, recycled through a free list per block size, and
// all returned at once when the container goes. A hash map's entries thus
// cost a pointer bump each instead of a trip through malloc, lie next to
// each other in memory, and are freed as a handful of slabs. Not
// synchronised: a container, like its pool, belongs to one thread at a time.
class NodePool {
public:
    static constexpr std::size_t kGranule = alignof(std::max_align_t);
    static constexpr std::size_t kLargestBlock = 256;

    NodePool() = default;
    NodePool(const NodePool&) = delete;
    NodePool& operator=(const NodePool&) = delete;
    ~NodePool() {
        for (void* slab : slabs_) ::operator delete(slab);
    }

    void* allocate(std::size_t size) {
        const std::size_t size_class = class_of(size);
        if (FreeBlock* block = free_[size_class]) {
            free_[size_class] = block->next;
            return block;
        }
        const std::size_t bytes = (size_class + 1) * kGranule;
        if (static_cast<std::size_t>(end_ - cursor_) < bytes) grow(bytes);
        void* block = cursor_;
        cursor_ += bytes;
        return block;
    }

    void deallocate(void* block, std::size_t size) noexcept {
        const std::size_t size_class = class_of(size);
        free_[size_class] = ::new (block) FreeBlock{free_[size_class]};
    }

private:
    struct FreeBlock {
        FreeBlock* next;
    };
    static constexpr std::size_t kFirstSlab = 256;
    static constexpr std::size_t kLargestSlab = std::size_t{1} << 20;

    static std::size_t class_of(std::size_t size) { return (size + kGranule - 1) / kGranule - 1; }

    void grow(std::size_t at_least) {
        std::size_t size = slabs_.empty() ? kFirstSlab : next_slab_;
        if (size < at_least) size = at_least;
        next_slab_ = size < kLargestSlab ? size * 2 : kLargestSlab;
        slabs_.reserve(slabs_.size() + 1);
        cursor_ = static_cast<char*>(::operator new(size));
        end_ = cursor_ + size;
        slabs_.push_back(cursor_);
    }

    FreeBlock* free_[kLargestBlock / kGranule] = {};
    char* cursor_ = nullptr;
    char* end_ = nullptr;
    std::size_t next_slab_ = kFirstSlab;
    std::vector<void*> slabs_;
};

// The allocator of a container whose single nodes come from a NodePool of
// its own, shared by the allocator's copies; arrays (a hash map's buckets)
// come from the heap. A copied container starts a pool of its own; a moved
// or swapped one takes its pool along.
template <class T>
class PoolAllocator {
public:
    using value_type = T;
    using propagate_on_container_copy_assignment = std::false_type;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;
    using is_always_equal = std::false_type;

    PoolAllocator() noexcept = default;
    template <class U>
    PoolAllocator(const PoolAllocator<U>& other) noexcept : pool_(other.pool_) {}

    T* allocate(std::size_t n) {
        if (pooled(n)) {
            if (!pool_) pool_ = std::make_shared<NodePool>();
            return static_cast<T*>(pool_->allocate(sizeof(T)));
        }
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* block, std::size_t n) noexcept {
        if (pooled(n)) {
            pool_->deallocate(block, sizeof(T));
            return;
        }
        std::allocator<T>().deallocate(block, n);
    }

    PoolAllocator select_on_container_copy_construction() const { return PoolAllocator(); }

    template <class U>
    friend bool operator==(const PoolAllocator& a, const PoolAllocator<U>& b) noexcept {
        return a.pool_ == b.pool_;
    }

private:
    template <class U>
    friend class PoolAllocator;

    static constexpr bool pooled(std::size_t n) {
        return n == 1 && sizeof(T) <= NodePool::kLargestBlock && alignof(T) <= NodePool::kGranule;
    }

    std::shared_ptr<NodePool> pool_;
};

}  // namespace qiml
