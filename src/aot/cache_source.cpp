#include "aot/cache_source.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "aot/io_err.h"
#include "aot/source_record.h"
#include "aot/system_call.h"
#include "support/file_io.h"

namespace qiml::aot {
namespace {

// Non-blocking, so that a FIFO put in place of the file cannot stall the open.
constexpr int kSourceOpenFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY;

}  // namespace

bool same_metadata(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           same_time(a.st_mtim, b.st_mtim) && same_time(a.st_ctim, b.st_ctim);
}

QimlError source_read_error(std::string_view source, std::string_view reason) {
    std::string message = "failed to read source asset '";
    message.append(source).append("': ").append(reason);
    return io_err(std::move(message));
}

Status require_regular_source(std::string_view source, const struct stat& info) {
    if (S_ISREG(info.st_mode)) return {};
    if (S_ISDIR(info.st_mode)) return source_read_error(source, os_error_text(EISDIR));
    return source_read_error(source, "not a regular file");
}

Result<SourceSnapshot> read_source(std::string_view source) {
    // Nothing but a regular file is opened: opening a device may act on it.
    auto named = stat_path(source);
    if (!named.ok()) return source_read_error(source, named.error().text);
    if (auto regular = require_regular_source(source, *named); !regular.ok()) return std::move(regular).error();
    auto opened = open_path(source, kSourceOpenFlags);
    if (!opened.ok()) return source_read_error(source, opened.error().text);

    SourceSnapshot snapshot;
    snapshot.file = FileDescriptor(*opened);
    if (::fstat(snapshot.file.get(), &snapshot.info) != 0) return source_read_error(source, os_error_text(errno));
    if (auto regular = require_regular_source(source, snapshot.info); !regular.ok()) {
        return std::move(regular).error();
    }
    auto bytes = read_to_end(snapshot.file.get());
    if (!bytes.ok()) return source_read_error(source, bytes.error().message);
    snapshot.digest = source_digest(*bytes);
    auto text = utf8_file_text(std::move(*bytes));
    if (!text.ok()) return source_read_error(source, text.error().message);
    snapshot.text = std::move(*text);
    return snapshot;
}

namespace {

std::optional<std::string> content_if_holds(int fd, const struct stat& info, std::uint64_t digest) {
    if (::lseek(fd, 0, SEEK_SET) != 0) return std::nullopt;
    auto bytes = read_to_end(fd);
    if (!bytes.ok() || source_digest(*bytes) != digest) return std::nullopt;
    struct stat after;
    if (::fstat(fd, &after) != 0 || !same_metadata(after, info)) return std::nullopt;
    return std::move(*bytes);
}

}  // namespace

bool file_holds(int fd, const struct stat& info, std::uint64_t digest) {
    return content_if_holds(fd, info, digest).has_value();
}

std::optional<std::string> source_content_if_holds(std::string_view source, const struct stat& info,
                                                   std::uint64_t digest) {
    auto opened = open_path(source, kSourceOpenFlags);
    if (!opened.ok()) return std::nullopt;
    const FileDescriptor fd(*opened);
    struct stat held;
    if (::fstat(fd.get(), &held) != 0 || !same_metadata(held, info)) return std::nullopt;
    return content_if_holds(fd.get(), info, digest);
}

}  // namespace qiml::aot
