#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "python/python_api.h"

namespace qiml::python {

// Binds vectorcall arguments (positional, then keyword names in `kwnames`) to
// the required, positional-or-keyword parameters `names`; `out` receives one
// borrowed reference per name. Raises TypeError for a missing or surplus
// argument, an unexpected keyword or a parameter given twice.
bool bind_arguments(const char* function, std::span<const char* const> names, PyObject* const* args,
                    Py_ssize_t nargs, PyObject* kwnames, PyObject** out);

// A `str` (subclasses included) as its UTF-8 text, which lives as long as the
// object. TypeError for any other type; UnicodeEncodeError for lone surrogates.
bool text_argument(PyObject* object, const char* parameter, std::string_view& out);

// An integer from 0 to 2^64 - 1 through the index protocol. OverflowError when
// out of range; TypeError for objects without __index__ (floats included).
bool uint64_argument(PyObject* object, const char* parameter, std::uint64_t& out);

// A Python str from UTF-8 text; null with an exception set on failure.
PyObject* to_str(std::string_view text);

}  // namespace qiml::python
