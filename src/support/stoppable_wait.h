#pragma once

#include <poll.h>
#include <time.h>

namespace qiml {

// Waits as poll does, until one of `fds` is ready or `timeout` has passed
// (null: no limit; no fds: a sleep), and lets the installed wait check (see
// wait_stop.h) stop the wait. The check is asked before the wait begins,
// then once more with the thread's signals held, so that a signal that comes
// at any moment after it looked interrupts the wait itself (ppoll lets it in
// atomically), and again whenever a signal interrupts the wait.
//
// Gives 0 when an fd is ready, when the time has passed, or when a signal
// interrupted the wait and the check let it go on (then no fd has events: the
// caller waits again); EINTR when the check said stop; otherwise the errno of
// the poll.
int stoppable_poll(struct pollfd* fds, nfds_t count, const struct timespec* timeout);

}  // namespace qiml
