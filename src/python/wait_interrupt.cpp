#include "python/wait_interrupt.h"

#include "error/render_context.h"
#include "python/python_api.h"
#include "support/wait_stop.h"

namespace qiml::python {

namespace {

bool stop_on_python_exception(WaitPoint) {
    // A handler raised earlier in this call: its exception is what the call
    // gives, so no later wait may begin.
    if (PyErr_Occurred() != nullptr) return true;
    // Before a wait begins, and when a signal interrupted it, the handlers of
    // the signals that came meanwhile run, as Python's own reads run them
    // (only the main thread runs them; elsewhere this says go on). A handler
    // may call the library itself, which leaves its own document in hand; the
    // waiting call renders its errors under its own.
    const ErrorRenderContextSetAside keep_document;
    return PyErr_CheckSignals() != 0;
}

}  // namespace

void install_wait_interrupt() { install_wait_stop_check(&stop_on_python_exception); }

}  // namespace qiml::python
