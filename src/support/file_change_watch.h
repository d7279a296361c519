#pragma once

#include <ctime>

#include "support/file_descriptor.h"

namespace qiml {

// Wakes a wait when an open file is renamed, unlinked, closed by a writer or
// has its metadata changed, so that a process waiting for another to finish
// with the file looks again at once rather than at its next pause. Where no
// watch can be had (no inotify instance left for the user, no /proc), the
// watch is inactive and a wait is a plain pause.
class FileChangeWatch {
public:
    explicit FileChangeWatch(int fd);

    bool active() const { return inotify_.get() >= 0; }

    // Waits until the file changes or `timeout` has passed, and lets the
    // installed wait check (see wait_stop.h) stop the wait. Gives 0 (with
    // `changed` set when a change came), EINTR when the check said stop, or
    // the errno of the wait.
    int wait(const struct timespec& timeout, bool& changed);

private:
    FileDescriptor inotify_;
};

}  // namespace qiml
