#pragma once

#include <exception>
#include <new>
#include <type_traits>

#include "python/python_api.h"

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

// Wraps an entry point (method, slot, module exec) so that no C++ exception
// ever unwinds into the interpreter: it becomes the internal failure instead.
template <auto Impl>
struct EntryPoint;

template <class R, class... Args, R (*Impl)(Args...)>
struct EntryPoint<Impl> {
    static R call(Args... args) noexcept {
        try {
            return Impl(args...);
        } catch (const std::bad_alloc&) {
            // Exhausted memory is not a fault of the library: report it as the
            // interpreter does for its own allocations, whichever allocator failed.
            PyErr_NoMemory();
        } catch (const std::exception& e) {
            raise_internal_failure(e.what());
        } catch (...) {
            raise_internal_failure("unknown internal failure");
        }
        return failure_value<R>();
    }
};

}  // namespace qiml::python

// The guarded form of an entry-point function, for method and slot tables.
#define QIML_ENTRY(function) (&::qiml::python::EntryPoint<&(function)>::call)
