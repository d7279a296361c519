#include "support/stoppable_wait.h"

#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <initializer_list>

#include "support/wait_stop.h"

namespace qiml {

namespace {

// Every signal but those that report a fault of the thread itself, which the
// kernel would turn into the end of the process while they are held.
sigset_t signals_to_hold() {
    sigset_t held;
    ::sigfillset(&held);
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) ::sigdelset(&held, fault);
    return held;
}

// The thread's own mask while its signals are held for a wait. A check run
// then may run a handler that calls the library and waits again: that wait
// lets in what the thread's own mask lets in, not the held mask.
thread_local const sigset_t* mask_before_hold = nullptr;

}  // namespace

int stoppable_poll(struct pollfd* fds, nfds_t count, const struct timespec* timeout) {
    // Signals that came before the wait are handled here, with the thread's
    // own mask, as any code of the embedder expects to run.
    if (wait_should_stop(WaitPoint::BeforeWait)) return EINTR;

    // One that comes after that look, and before the wait begins, would find
    // nothing to interrupt: held from here on, it stays pending until ppoll
    // lets it in, and then interrupts the wait at once. One that came just
    // before the hold has run its handler, and the second look sees it.
    static const sigset_t held = signals_to_hold();
    sigset_t original;
    ::pthread_sigmask(SIG_BLOCK, &held, &original);
    const sigset_t* const outer = mask_before_hold;
    const sigset_t* const own_mask = outer != nullptr ? outer : &original;
    mask_before_hold = own_mask;
    const bool stop = wait_should_stop(WaitPoint::BeforeWait);
    int failure = 0;
    if (!stop && ::ppoll(fds, count, timeout, own_mask) < 0) failure = errno;
    mask_before_hold = outer;
    ::pthread_sigmask(SIG_SETMASK, &original, nullptr);
    if (stop) return EINTR;

    if (failure != EINTR) return failure;
    if (wait_should_stop(WaitPoint::Interrupted)) return EINTR;
    for (nfds_t i = 0; i < count; ++i) fds[i].revents = 0;
    return 0;
}

}  // namespace qiml
