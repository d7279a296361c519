#pragma once

namespace qiml::python {

// Lets Ctrl-C end a call that waits on a stream (a pipe, a FIFO, a terminal)
// or on another process's cook: before such a wait begins, and when a signal
// interrupts it, the interpreter's handlers of the signals that came run, and
// one that raises (KeyboardInterrupt, or a handler's own exception) stops the
// wait; its exception stays set for the entry point to return. Every library
// call runs on a thread that holds the interpreter lock, which the check
// needs. Installing it again, for the second module, changes nothing.
void install_wait_interrupt();

}  // namespace qiml::python
