#pragma once

#include "python/python_api.h"

namespace qiml::python {

// Method tables hold every entry point as a PyCFunction; the fast-call
// signature is cast to it, as the interpreter expects.
template <class F>
PyCFunction as_method(F function) {
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function));
}

// Every method binds its arguments by position or keyword from a vector call.
inline constexpr int kFastcall = METH_FASTCALL | METH_KEYWORDS;

}  // namespace qiml::python
