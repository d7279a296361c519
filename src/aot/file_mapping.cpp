#include "aot/file_mapping.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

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

Result<FileMapping, SystemFailure> FileMapping::copy_readonly(int fd, const struct stat& info) {
    if (info.st_size <= 0) return FileMapping(nullptr, 0);
    if (static_cast<std::uintmax_t>(info.st_size) > std::numeric_limits<std::size_t>::max()) {
        return SystemFailure::from_errno(EFBIG);
    }
    const auto size = static_cast<std::size_t>(info.st_size);
    void* data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED) return SystemFailure::from_errno(errno);
    FileMapping copy(data, size);
    auto* bytes = static_cast<char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(fd, bytes + done, size - done, static_cast<off_t>(done));
        if (got < 0) {
            if (errno == EINTR) continue;
            return SystemFailure::from_errno(errno);
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    if (done < size) {
        // Cut short: the pages past the bytes read go back, so that release
        // unmaps exactly what stays.
        const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        const std::size_t kept = (done + page - 1) / page * page;
        if (kept < size) ::munmap(bytes + kept, size - kept);
        copy.size_ = done;
        if (done == 0) {
            copy.data_ = nullptr;
            return copy;
        }
    }
    if (::mprotect(data, copy.size_, PROT_READ) != 0) return SystemFailure::from_errno(errno);
    return copy;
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
