#pragma once

#include "python/python_api.h"

namespace qiml::python {

// The interpreter calls a static method with a null first argument, so the
// same method of the two modules' classes could not tell which class to make
// instances of. This replaces each static method of `type` (its METH_STATIC
// entries) by a staticmethod whose function is bound to `type`: the method
// stays static in Python, keeps its place and docstring, and receives `type`
// as its first argument. Returns false with an exception set on failure.
bool bind_static_methods_to_class(PyTypeObject* type);

}  // namespace qiml::python
