#pragma once

namespace qiml::python {

// Lets Ctrl-C end a call that waits on a stream (a pipe, a FIFO, a terminal)
// or on another process's cook: when a signal interrupts such a wait, the
// interpreter's handlers run, and the one that raises (KeyboardInterrupt)
// stops the wait; its exception stays
// set for the entry point to return. Every library call runs on a thread that
// holds the interpreter lock, which the check needs. Installing it again, for
// the second module, changes nothing.
void install_wait_interrupt();

}  // namespace qiml::python
