#include "python/internal_failure.h"

#include <cxxabi.h>

#include <exception>
#include <new>

namespace qiml::python {
namespace {

PyObject* failure_class() {
    // Created once per process, on first use (under the interpreter lock);
    // shared by both modules.
    static PyObject* cls = nullptr;
    if (cls == nullptr) {
        cls = PyErr_NewExceptionWithDoc("qiml.InternalFailure",
                                        "An unexpected internal failure of the QIML extension.",
                                        PyExc_BaseException, nullptr);
    }
    return cls;
}

}  // namespace

PyObject* raise_internal_failure(const char* message) {
    PyObject* cls = failure_class();
    if (cls == nullptr) return nullptr;  // creating the class failed; its error is set
    PyErr_SetString(cls, message);
    return nullptr;
}

// The handler of a forced unwind binds its reference to no object (the
// unwind carries none), which the sanitizers' null check would report.
__attribute__((no_sanitize("null"))) void rethrow_if_forced_unwind() {
    try {
        throw;
    } catch (const abi::__forced_unwind&) {
        throw;
    } catch (...) {
    }
}

void raise_caught_exception() noexcept {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        // Exhausted memory is not a fault of the library: report it as the
        // interpreter does for its own allocations, whichever allocator failed.
        PyErr_NoMemory();
    } catch (const std::exception& e) {
        raise_internal_failure(e.what());
    } catch (...) {
        raise_internal_failure("unknown internal failure");
    }
}

}  // namespace qiml::python
