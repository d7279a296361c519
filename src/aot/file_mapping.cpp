#include "aot/file_mapping.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <limits>

namespace qiml::aot {

Result<FileMapping, SystemFailure> FileMapping::map_readonly(int fd) {
    struct stat info;
    if (::fstat(fd, &info) != 0) return SystemFailure::from_errno(errno);
    return map_readonly(fd, info);
}

Result<FileMapping, SystemFailure> FileMapping::map_readonly(int fd, const struct stat& info) {
    if (info.st_size <= 0) return FileMapping(nullptr, 0);
    if (static_cast<std::uintmax_t>(info.st_size) > std::numeric_limits<std::size_t>::max()) {
        return SystemFailure::from_errno(EFBIG);
    }
    const auto size = static_cast<std::size_t>(info.st_size);
    void* data = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) return SystemFailure::from_errno(errno);
    return FileMapping(data, size);
}

FileMapping& FileMapping::operator=(FileMapping&& other) noexcept {
    if (this != &other) {
        release();
        data_ = other.data_;
        size_ = other.size_;
        other.data_ = nullptr;
        other.size_ = 0;
    }
    return *this;
}

FileMapping::~FileMapping() { release(); }

void FileMapping::release() noexcept {
    if (data_ != nullptr) ::munmap(data_, size_);
    data_ = nullptr;
    size_ = 0;
}

}  // namespace qiml::aot
