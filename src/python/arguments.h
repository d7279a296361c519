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
bool bind_arguments_general(const char* function, std::span<const char* const> names, PyObject* const* args,
                            Py_ssize_t nargs, PyObject* kwnames, PyObject** out);

// Every argument given by position, the usual call, is bound inline.
inline bool bind_arguments(const char* function, std::span<const char* const> names, PyObject* const* args,
                           Py_ssize_t nargs, PyObject* kwnames, PyObject** out) {
    if (kwnames == nullptr && nargs == static_cast<Py_ssize_t>(names.size())) {
        for (Py_ssize_t i = 0; i < nargs; ++i) out[i] = args[i];
        return true;
    }
    return bind_arguments_general(function, names, args, nargs, kwnames, out);
}

// A `str` (subclasses included) as its UTF-8 text, which lives as long as the
// object. TypeError for any other type; UnicodeEncodeError for lone surrogates.
bool text_argument_general(PyObject* object, const char* parameter, std::string_view& out);

// A compact ASCII str is its own UTF-8: read in place without a call.
inline bool text_argument(PyObject* object, const char* parameter, std::string_view& out) {
    if (PyUnicode_Check(object) && PyUnicode_IS_COMPACT_ASCII(object)) {
        out = std::string_view(static_cast<const char*>(PyUnicode_DATA(object)),
                               static_cast<std::size_t>(PyUnicode_GET_LENGTH(object)));
        return true;
    }
    return text_argument_general(object, parameter, out);
}

// An integer from 0 to 2^64 - 1 through the index protocol. OverflowError when
// out of range; TypeError for objects without __index__ (floats included); an
// exception raised by the object's __index__ is passed on unchanged.
bool uint64_argument(PyObject* object, const char* parameter, std::uint64_t& out);

// A Python str from UTF-8 text; null with an exception set on failure.
PyObject* to_str_general(std::string_view text);

// The same, inline for a short ASCII text, the usual key or value: the two
// word loads that tell it is ASCII are also the copy into the new str.
inline PyObject* to_str(std::string_view text) {
    const std::size_t n = text.size();
    if (n >= 8 && n <= 16) {
        std::uint64_t head, tail;
        __builtin_memcpy(&head, text.data(), 8);
        __builtin_memcpy(&tail, text.data() + n - 8, 8);
        if (((head | tail) & 0x8080808080808080ULL) == 0) {
            PyObject* str = PyUnicode_New(static_cast<Py_ssize_t>(n), 127);
            if (str != nullptr) {
                char* to = reinterpret_cast<char*>(PyUnicode_1BYTE_DATA(str));
                __builtin_memcpy(to, &head, 8);
                __builtin_memcpy(to + n - 8, &tail, 8);
            }
            return str;
        }
    }
    return to_str_general(text);
}

}  // namespace qiml::python
