#include "support/file_change_watch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "support/stoppable_wait.h"

namespace qiml {
namespace {

// A rename or unlink of the file, the last close of a descriptor that wrote
// to it, and changes of its mode, times, attributes or link count.
constexpr std::uint32_t kChanges = IN_MOVE_SELF | IN_DELETE_SELF | IN_CLOSE_WRITE | IN_ATTRIB;

}  // namespace

FileChangeWatch::FileChangeWatch(int fd) {
    FileDescriptor inotify(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (inotify.get() < 0) return;
    // The open file itself, whatever its path names by now.
    char path[48];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    if (::inotify_add_watch(inotify.get(), path, kChanges) < 0) return;
    inotify_ = std::move(inotify);
}

int FileChangeWatch::wait(const struct timespec& timeout, bool& changed) {
    changed = false;
    if (!active()) return stoppable_poll(nullptr, 0, &timeout);
    struct pollfd ready = {inotify_.get(), POLLIN, 0};
    if (int failure = stoppable_poll(&ready, 1, &timeout); failure != 0) return failure;
    if (ready.revents == 0) return 0;
    changed = true;
    // The events themselves tell nothing the caller does not look at anew.
    alignas(struct inotify_event) char events[4096];
    while (::read(inotify_.get(), events, sizeof events) > 0) {
    }
    return 0;
}

}  // namespace qiml
