#include "support/file_io.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include "support/file_descriptor.h"
#include "support/file_read_log.h"
#include "support/stoppable_wait.h"
#include "support/utf8.h"
#include "support/wait_stop.h"

namespace qiml {

std::string os_error_text(int error_number) {
    char buffer[256];
    // GNU strerror_r returns the message, possibly not in `buffer`.
    const char* message = strerror_r(error_number, buffer, sizeof buffer);
    return std::string(message) + " (os error " + std::to_string(error_number) + ")";
}

std::string_view unusable_path_reason(std::string_view path) {
    if (path.find('\0') != std::string_view::npos) return "file name contained an unexpected NUL byte";
    return {};
}

namespace {
constexpr std::size_t kMaxSpecialFileBytes = std::size_t{64} << 20;
// UTF-8's encoding of U+FEFF, which some editors put before the first line.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
}  // namespace

Result<std::string, FileReadError> read_file_utf8(std::string_view path) {
    if (auto reason = unusable_path_reason(path); !reason.empty()) return FileReadError{std::string(reason)};
    std::string path_text(path);
    int opened;
    do {
        // Non-blocking, so that the open of a FIFO without a writer cannot
        // hang: its read waits for the writer instead, and may be stopped.
        opened = ::open(path_text.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (opened < 0 && errno == EINTR);
    if (opened < 0) return FileReadError{os_error_text(errno)};
    const FileDescriptor fd(opened);
    FileReadLog::note(fd.get());
    auto bytes = read_to_end(fd.get());
    if (!bytes.ok()) return std::move(bytes).error();
    return utf8_file_text(std::move(*bytes));
}

namespace {

// One read into [into, into + room), once there is something to read: the
// count read (0 at the end), or the error number that ends the read.
struct ReadStep {
    std::size_t count;
    int error;
};

ReadStep read_some(int fd, bool stream, char* into, std::size_t room) {
    for (;;) {
        // A stream may wait without end on a silent or absent writer: the
        // embedder decides whether a signal stops it, and once it has, a
        // further stream of the same call fails before it waits again.
        if (stream) {
            struct pollfd ready = {fd, POLLIN, 0};
            if (int failure = stoppable_poll(&ready, 1, nullptr); failure != 0) return {0, failure};
            // A signal that the check let pass: a FIFO read now would still
            // find no writer and end.
            if (ready.revents == 0) continue;
        }
        const ssize_t got = ::read(fd, into, room);
        if (got >= 0) return {static_cast<std::size_t>(got), 0};
        const int error = errno;  // the check may run code that changes errno
        // Woken with nothing to read after all (another reader took it):
        // wait again.
        if (stream && (error == EAGAIN || error == EWOULDBLOCK)) continue;
        if (error == EINTR && !wait_should_stop(WaitPoint::Interrupted)) continue;
        return {0, error};
    }
}

// Read straight into the result, sized from the file's length when known.
Result<std::string, FileReadError> read_regular_file(int fd, const struct stat& info) {
    std::string content;
    std::size_t capacity = 65536;
    if (info.st_size > 0) capacity = static_cast<std::size_t>(info.st_size) + 1;  // +1 sees the end in one read
    std::size_t used = 0;
    for (;;) {
        if (content.size() < used + 1) {
            // A size the process cannot hold (a file system may report any) is
            // a failure to read, not an exception.
            try {
                content.resize(std::max(capacity, content.size() * 2));
            } catch (const std::exception&) {
                return FileReadError{os_error_text(ENOMEM)};
            }
        }
        const ReadStep step = read_some(fd, false, content.data() + used, content.size() - used);
        if (step.error != 0) return FileReadError{os_error_text(step.error)};
        if (step.count == 0) break;
        used += step.count;
    }
    content.resize(used);
    return content;
}

constexpr std::size_t kFirstStreamBlock = 65536;

// A stream's length is not known ahead. Its bytes go into blocks that grow
// but never move, joined once it ends: a buffer grown by copying would hold
// both copies at once. A device such as /dev/zero never ends, so a stream is
// read one byte past its cap, to tell, and no further.
Result<std::string, FileReadError> read_stream(int fd) {
    struct Block {
        std::unique_ptr<char[]> bytes;
        std::size_t size;
    };
    std::vector<Block> blocks;
    std::size_t total = 0;  // bytes read
    std::size_t room = 0;   // left in the last block
    std::size_t next_size = kFirstStreamBlock;
    try {
        for (;;) {
            if (room == 0) {
                const std::size_t allowed = kMaxSpecialFileBytes + 1 - total;
                if (allowed == 0) return FileReadError{os_error_text(EFBIG)};
                const std::size_t size = std::min(next_size, allowed);
                // Not filled ahead: a page is touched only when read into.
                blocks.push_back(Block{std::make_unique_for_overwrite<char[]>(size), size});
                room = size;
                next_size *= 2;
            }
            Block& block = blocks.back();
            const ReadStep step = read_some(fd, true, block.bytes.get() + (block.size - room), room);
            if (step.error != 0) return FileReadError{os_error_text(step.error)};
            if (step.count == 0) break;
            total += step.count;
            room -= step.count;
        }
        std::string content;
        content.reserve(total);
        for (const Block& block : blocks) {
            content.append(block.bytes.get(), std::min(block.size, total - content.size()));
        }
        return content;
    } catch (const std::exception&) {
        return FileReadError{os_error_text(ENOMEM)};
    }
}

}  // namespace

Result<std::string, FileReadError> read_to_end(int fd) {
    struct stat info;
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    // A regular file is read with blocking reads. Any other is read without
    // blocking and waited on with poll before each read: a FIFO opened for
    // reading reports neither data nor a hang-up until a writer has come, so
    // the read waits for its writer as `cat` does, then reads until the
    // writer closes, and the wait checks for a stop as it begins.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return FileReadError{os_error_text(errno)};
    const int wanted = regular ? flags & ~O_NONBLOCK : flags | O_NONBLOCK;
    if (wanted != flags && ::fcntl(fd, F_SETFL, wanted) < 0) return FileReadError{os_error_text(errno)};
    return regular ? read_regular_file(fd, info) : read_stream(fd);
}

Result<std::string, FileReadError> utf8_file_text(std::string bytes) {
    // One mark only: a second one is text and is left for the lexer to judge.
    if (bytes.starts_with(kByteOrderMark)) bytes.erase(0, kByteOrderMark.size());
    if (!utf8::is_valid(bytes)) return FileReadError{"stream did not contain valid UTF-8"};
    return bytes;
}

}  // namespace qiml
