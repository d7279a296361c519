#pragma once

#include <type_traits>

#include "error/render_context.h"
#include "python/python_api.h"
#include "python/thread_storage.h"

namespace qiml::python {

// Raises the library's failure for unexpected internal faults: an exception
// class that derives from BaseException only (so `except Exception` does not
// swallow it). Always returns null so callers can `return raise_...`.
PyObject* raise_internal_failure(const char* message);

// The value an entry point returns when it has raised an exception.
template <class R>
R failure_value() {
    if constexpr (std::is_pointer_v<R>) {
        return nullptr;
    } else if constexpr (std::is_void_v<R>) {
        return;
    } else {
        return static_cast<R>(-1);
    }
}

// Rethrows the exception being handled when it is the forced unwind by which
// the interpreter ends a thread (pthread_exit, at shutdown); returns for any
// other. Call only from inside a catch block, first: on that unwind the thread
// holds no interpreter lock, so nothing may touch the interpreter, and the
// unwind must go on, since the thread cannot continue.
void rethrow_if_forced_unwind();

// Raises the exception that stands for the C++ exception being handled:
// MemoryError for exhausted memory, the internal failure for any other. Call
// only from inside a catch block, after rethrow_if_forced_unwind().
void raise_caught_exception() noexcept;

// Reports the exception that `raise` sets through the interpreter's hook for
// unraisable exceptions, for code that has no caller to raise it to (a
// release). An exception already pending, say while the interpreter unwinds,
// stays pending and intact.
template <class Raise>
void report_unraisable(Raise raise) {
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    raise();
    PyErr_WriteUnraisable(nullptr);
    PyErr_Restore(type, value, traceback);
}

// Wraps an entry point (method, slot, module exec) so that no C++ exception
// ever unwinds into the interpreter: it becomes the internal failure instead.
// Each first prepares the thread's storage (at import for the importing
// thread, at a thread's first call for any other), so that exhausted memory
// in the call raises MemoryError rather than ending the process.
// A slot that returns nothing (a release) cannot signal a failure, so its
// failure is reported as unraisable rather than left set.
//
// The one unwind let through is the interpreter's own: at shutdown it ends a
// daemon thread that wakes inside Python code (an __index__ the call runs)
// with pthread_exit, a forced unwind through every frame up to the thread's
// start. Hence no `noexcept` here: a forced unwind that meets one ends the
// process.
template <auto Impl>
struct EntryPoint;

// Releases, however the call ends, the index that the reports of its text
// needed (the Python layer renders them before the call returns), so that
// an idle thread keeps no index of the last text it was given.
struct RenderIndexRelease {
    RenderIndexRelease() = default;
    RenderIndexRelease(const RenderIndexRelease&) = delete;
    RenderIndexRelease& operator=(const RenderIndexRelease&) = delete;
    ~RenderIndexRelease() { release_error_render_index(); }
};

template <class R, class... Args, R (*Impl)(Args...)>
struct EntryPoint<Impl> {
    static R call(Args... args) {
        try {
            prepare_thread_storage();
            // Made once the thread's render state exists, so that releasing
            // its index at the end never has to create it.
            const RenderIndexRelease release_at_end;
            return Impl(args...);
        } catch (...) {
            rethrow_if_forced_unwind();
            if constexpr (std::is_void_v<R>) {
                report_unraisable(raise_caught_exception);
            } else {
                raise_caught_exception();
            }
        }
        return failure_value<R>();
    }
};

}  // namespace qiml::python

// The guarded form of an entry-point function, for method and slot tables.
#define QIML_ENTRY(function) (&::qiml::python::EntryPoint<&(function)>::call)
