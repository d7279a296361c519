#include "python/wait_interrupt.h"

#include "error/render_context.h"
#include "python/python_api.h"
#include "support/wait_stop.h"

namespace qiml::python {

namespace {

bool stop_on_python_exception(WaitPoint wait) {
    // A handler raised earlier in this call: its exception is what the call
    // gives, so no later stream may make it wait again.
    if (PyErr_Occurred() != nullptr) return true;
    if (wait != WaitPoint::Interrupted) return false;
    // A handler may call the library itself, which leaves its own document
    // in hand; the waiting call renders its errors under its own.
    const ErrorRenderContextGuard keep_document(get_error_render_context());
    return PyErr_CheckSignals() != 0;
}

}  // namespace

void install_wait_interrupt() { install_wait_stop_check(&stop_on_python_exception); }

}  // namespace qiml::python
