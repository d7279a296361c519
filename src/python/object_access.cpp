#include "python/object_access.h"

#include "python/internal_failure.h"

namespace qiml::python {

bool refuse_foreign_thread(const char* class_name) {
    PyObject* message = PyUnicode_FromFormat(
        "%s instance is bound to the thread that created it and cannot be used from another thread",
        class_name);
    if (message == nullptr) return false;
    raise_internal_failure(PyUnicode_AsUTF8(message));
    Py_DECREF(message);
    return false;
}

void refuse_shared_access() {
    PyErr_SetString(PyExc_RuntimeError, "instance is already borrowed exclusively by a running call");
}

ExclusiveAccess::ExclusiveAccess(ObjectAccess& access) : access_(access), held_(access.holders == 0) {
    if (held_) {
        access_.holders = -1;
    } else {
        PyErr_SetString(PyExc_RuntimeError, "instance is already borrowed by a running call");
    }
}

ExclusiveAccess::~ExclusiveAccess() {
    if (held_) access_.holders = 0;
}

void report_foreign_release(const char* class_name) {
    report_unraisable([class_name] {
        PyErr_Format(PyExc_RuntimeError,
                     "%s instance released on a thread other than its creator; its contents stay allocated",
                     class_name);
    });
}

}  // namespace qiml::python
