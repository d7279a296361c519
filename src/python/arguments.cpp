#include "python/arguments.h"

#include <cstdint>
#include <cstring>

#include "support/utf8.h"

namespace qiml::python {

bool bind_arguments_general(const char* function, std::span<const char* const> names, PyObject* const* args,
                            Py_ssize_t nargs, PyObject* kwnames, PyObject** out) {
    const auto count = static_cast<Py_ssize_t>(names.size());
    if (nargs > count) {
        PyErr_Format(PyExc_TypeError, "%s() takes %zd positional argument%s but %zd %s given", function, count,
                     count == 1 ? "" : "s", nargs, nargs == 1 ? "was" : "were");
        return false;
    }
    for (Py_ssize_t i = 0; i < count; ++i) out[i] = i < nargs ? args[i] : nullptr;

    const Py_ssize_t nkw = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
    for (Py_ssize_t k = 0; k < nkw; ++k) {
        PyObject* keyword = PyTuple_GET_ITEM(kwnames, k);
        // Compared as it is: a keyword that cannot be encoded (lone
        // surrogates) is simply unexpected, not an encoding failure.
        Py_ssize_t slot = -1;
        for (Py_ssize_t i = 0; i < count; ++i) {
            if (PyUnicode_CompareWithASCIIString(keyword, names[i]) == 0) {
                slot = i;
                break;
            }
        }
        if (slot < 0) {
            PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", function, keyword);
            return false;
        }
        if (out[slot] != nullptr) {
            PyErr_Format(PyExc_TypeError, "%s() got multiple values for argument '%s'", function, names[slot]);
            return false;
        }
        out[slot] = args[nargs + k];
    }
    for (Py_ssize_t i = 0; i < count; ++i) {
        if (out[i] == nullptr) {
            PyErr_Format(PyExc_TypeError, "%s() missing required argument '%s' (pos %zd)", function, names[i],
                         i + 1);
            return false;
        }
    }
    return true;
}

bool text_argument_general(PyObject* object, const char* parameter, std::string_view& out) {
    if (!PyUnicode_Check(object)) {
        PyErr_Format(PyExc_TypeError, "argument '%s' must be str, not %.200s", parameter, Py_TYPE(object)->tp_name);
        return false;
    }
    Py_ssize_t length;
    const char* data = PyUnicode_AsUTF8AndSize(object, &length);
    if (data == nullptr) return false;
    out = std::string_view(data, static_cast<std::size_t>(length));
    return true;
}

bool uint64_argument(PyObject* object, const char* parameter, std::uint64_t& out) {
    if (!PyIndex_Check(object)) {
        PyErr_Format(PyExc_TypeError, "argument '%s' must be an integer, not %.200s", parameter,
                     Py_TYPE(object)->tp_name);
        return false;
    }
    // Whatever the object's own __index__ raises is the caller's to see as it
    // was raised, a TypeError of its code included.
    PyObject* index = PyNumber_Index(object);
    if (index == nullptr) return false;
    unsigned long long value = PyLong_AsUnsignedLongLong(index);
    Py_DECREF(index);
    if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
        if (PyErr_ExceptionMatches(PyExc_OverflowError)) {
            PyErr_Clear();
            PyErr_Format(PyExc_OverflowError, "argument '%s' must be an integer from 0 to 2**64 - 1", parameter);
        }
        return false;
    }
    out = value;
    return true;
}

namespace {

// Short texts are copied with two overlapping word moves, not a library call.
void copy_bytes(char* to, std::string_view text) {
    const char* from = text.data();
    const std::size_t n = text.size();
    if (n >= 8 && n <= 16) {
        std::uint64_t head, tail;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + n - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + n - 8, &tail, 8);
    } else if (n > 0) {
        std::memcpy(to, from, n);
    }
}

}  // namespace

PyObject* to_str_general(std::string_view text) {
    const auto size = static_cast<Py_ssize_t>(text.size());
    // Most keys and values are ASCII: copy the bytes straight into a new
    // compact str instead of running the decoder over them.
    if (utf8::is_ascii(text)) {
        PyObject* str = PyUnicode_New(size, 127);
        if (str != nullptr) copy_bytes(reinterpret_cast<char*>(PyUnicode_1BYTE_DATA(str)), text);
        return str;
    }
    return PyUnicode_DecodeUTF8(text.data(), size, nullptr);
}

}  // namespace qiml::python
