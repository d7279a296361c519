#include "aot/qim_compiler.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "aot/archive_blob.h"
#include "aot/cache_paths.h"
#include "aot/compile_text.h"
#include "aot/io_err.h"
#include "aot/system_call.h"
#include "support/file_io.h"

namespace qiml::aot {

namespace {

// 0 on success, otherwise the errno of the failed write.
int write_all(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (written == 0) return EIO;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

int sync_file(int fd) {
    while (::fsync(fd) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

}  // namespace

Result<std::string, ErrorList> QimCompiler::cook(std::string_view source) {
    std::string cache = cache_path(source);

    auto text = read_file_utf8(source);
    if (!text.ok()) {
        return single_error(
            io_err("failed to read source asset '" + std::string(source) + "': " + text.error().message));
    }
    auto blob = compile_text(*text);
    if (!blob.ok()) {
        // The errors point at lines of this file: they carry its name and
        // text, so they render against it whatever document is in hand.
        ErrorList errors = std::move(blob).error();
        auto origin = std::make_shared<const ErrorOrigin>(std::string(source), std::move(*text));
        for (QimlError& error : errors) error = std::move(error).with_origin_if_absent(origin);
        return errors;
    }
    auto bytes = archive_blob(*blob);
    if (!bytes.ok()) {
        return single_error(
            QimlError(DirectiveError{"cook", "failed to archive cooked output: " + bytes.error()}));
    }

    const std::string temp = temp_cache_path(cache);
    auto fd = open_path(temp, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (!fd.ok()) return single_error(io_err("failed to create temp file: " + fd.error().text));
    if (int failure = write_all(*fd, bytes->data(), bytes->size()); failure != 0) {
        ::close(*fd);
        return single_error(io_err("failed to write cooked cache: " + os_error_text(failure)));
    }
    if (int failure = sync_file(*fd); failure != 0) {
        ::close(*fd);
        return single_error(io_err("failed to sync cooked cache: " + os_error_text(failure)));
    }
    ::close(*fd);
    // The cache itself changes only here, in one step.
    if (std::rename(temp.c_str(), cache.c_str()) != 0) {
        return single_error(io_err("failed to rename cooked cache: " + os_error_text(errno)));
    }
    return cache;
}

}  // namespace qiml::aot
