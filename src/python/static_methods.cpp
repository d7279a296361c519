#include "python/static_methods.h"

namespace qiml::python {

bool bind_static_methods_to_class(PyTypeObject* type) {
    if (type->tp_methods == nullptr) return true;
    for (PyMethodDef* def = type->tp_methods; def->ml_name != nullptr; ++def) {
        if ((def->ml_flags & METH_STATIC) == 0) continue;
        // The function keeps a pointer to its definition for life; the class
        // lives as long as the process, so the copy does too.
        auto* bound_def = new PyMethodDef(*def);
        bound_def->ml_flags &= ~METH_STATIC;
        PyObject* function = PyCFunction_NewEx(bound_def, reinterpret_cast<PyObject*>(type), nullptr);
        if (function == nullptr) return false;
        PyObject* method = PyStaticMethod_New(function);
        Py_DECREF(function);
        if (method == nullptr) return false;
        // Written into the dictionary directly so that this works for
        // immutable classes too; an existing key keeps its place.
        const int rc = PyDict_SetItemString(type->tp_dict, def->ml_name, method);
        Py_DECREF(method);
        if (rc < 0) return false;
    }
    PyType_Modified(type);
    return true;
}

}  // namespace qiml::python
