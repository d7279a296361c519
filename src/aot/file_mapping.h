#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <span>

#include "aot/system_call.h"
#include "support/result.h"

namespace qiml::aot {

// A read-only, shared mapping of a whole file, released on destruction.
// An empty file gives an empty mapping without calling mmap.
class FileMapping {
public:
    // Maps the file open at `fd`; the descriptor may be closed afterwards.
    static Result<FileMapping, SystemFailure> map_readonly(int fd);
    // The same, given the file's metadata (fstat of `fd`).
    static Result<FileMapping, SystemFailure> map_readonly(int fd, const struct stat& info);
    // The file's bytes read into read-only memory of this process's own, for
    // a file that someone else may truncate or rewrite in place: a shared
    // mapping of it would then fault at the next read. Bytes that a
    // rewrite cuts short are missing from the copy.
    static Result<FileMapping, SystemFailure> copy_readonly(int fd, const struct stat& info);

    FileMapping(FileMapping&& other) noexcept : data_(other.data_), size_(other.size_) {
        other.data_ = nullptr;
        other.size_ = 0;
    }
    FileMapping& operator=(FileMapping&& other) noexcept;
    FileMapping(const FileMapping&) = delete;
    FileMapping& operator=(const FileMapping&) = delete;
    ~FileMapping();

    std::span<const std::uint8_t> bytes() const { return {static_cast<const std::uint8_t*>(data_), size_}; }

private:
    FileMapping(void* data, std::size_t size) : data_(data), size_(size) {}
    void release() noexcept;

    void* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace qiml::aot
