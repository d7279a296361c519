#pragma once

#include <utility>

#include "python/python_api.h"

namespace qiml::python {

// An owned reference, released on every path out of a conversion. Not for a
// reference held while the caller's Python code runs, nor for one whose
// release may run it: the interpreter may end the thread inside that code at
// shutdown, by a forced unwind that a destructor can neither let pass
// (noexcept) nor should run under (the thread holds no interpreter lock).
class OwnedRef {
public:
    explicit OwnedRef(PyObject* object = nullptr) noexcept : object_(object) {}
    OwnedRef(OwnedRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    OwnedRef(const OwnedRef&) = delete;
    OwnedRef& operator=(const OwnedRef&) = delete;
    OwnedRef& operator=(OwnedRef&&) = delete;
    ~OwnedRef() { Py_XDECREF(object_); }
    PyObject* get() const noexcept { return object_; }
    // Hands the reference to the caller.
    PyObject* release() noexcept { return std::exchange(object_, nullptr); }

private:
    PyObject* object_;
};

}  // namespace qiml::python
