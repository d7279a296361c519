#pragma once

#include "error/qiml_error.h"
#include "python/python_api.h"

namespace qiml::python {

// Raises `error` as a RuntimeError (exactly that type) whose only argument is
// the error's compiler-style rendering, made now under the thread's render
// context. Consumes the error; always returns null.
PyObject* to_py(QimlError error);

// The first error of `errors`; for an empty list, a ParseError at line 1 with
// the details "unexpected empty parse error list". Consumes the list.
QimlError first_error(ErrorList errors);

}  // namespace qiml::python
