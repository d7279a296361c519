#include "python/error_bridge.h"

#include <string>

namespace qiml::python {

PyObject* to_py(QimlError error) {
    std::string text = error.render_compiler_style();
    PyObject* message = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
    if (message == nullptr) return nullptr;
    PyErr_SetObject(PyExc_RuntimeError, message);
    Py_DECREF(message);
    return nullptr;
}

QimlError first_error(ErrorList errors) {
    if (errors.empty()) {
        return QimlError(ParseError{1, "", "unexpected empty parse error list"});
    }
    return std::move(errors.front());
}

}  // namespace qiml::python
