#pragma once

// The CPython API, included one way everywhere: sizes as Py_ssize_t and no
// link against libpython (the interpreter that loads the module provides it).
#define PY_SSIZE_T_CLEAN
#include <Python.h>
