#pragma once

#include <utility>

#include "python/python_api.h"

namespace qiml::python {

// An owned reference, released on every path out of a conversion.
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
