#pragma once

namespace qiml {

// The moments at which a call that may wait without end (a read from a
// stream: a pipe, a FIFO, a terminal, or a FIFO's wait for its writer; a
// lock held by another process's cook) asks whether to give up. A regular
// file never waits, so nothing asks before its reads. See stoppable_wait.h
// for how a wait asks.
enum class WaitPoint {
    // Before each wait begins: a stop decided earlier in the same call ends it
    // at once, rather than letting it wait again, and signals that came
    // before it (while the call ran, or just now) may have their handlers run.
    // It may be asked with the thread's signals held.
    BeforeWait,
    // A signal interrupted the wait: its handlers may run now.
    Interrupted,
};

// Answers true to make the wait fail. It runs on the waiting thread, inside
// the library call, and may run code of the embedder (signal handlers) that
// calls into the library again.
using WaitStopCheck = bool (*)(WaitPoint);

// Installs the check for the whole process; null, the default, lets every
// wait go on. Installing the same check again changes nothing.
void install_wait_stop_check(WaitStopCheck check);

// The installed check's answer; false when none is installed.
bool wait_should_stop(WaitPoint point);

}  // namespace qiml
