#include "python/internal_failure.h"

namespace qiml::python {
namespace {

PyObject* failure_class() {
    // Created once per process, on first use (under the interpreter lock);
    // shared by both modules.
    static PyObject* cls = nullptr;
    if (cls == nullptr) {
        cls = PyErr_NewExceptionWithDoc("qiml.InternalFailure",
                                        "An unexpected internal failure of the QIML extension.",
                                        PyExc_BaseException, nullptr);
    }
    return cls;
}

}  // namespace

PyObject* raise_internal_failure(const char* message) {
    PyObject* cls = failure_class();
    if (cls == nullptr) return nullptr;  // creating the class failed; its error is set
    PyErr_SetString(cls, message);
    return nullptr;
}

}  // namespace qiml::python
