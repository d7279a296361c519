#include "python/py_qim.h"

#include "python/internal_failure.h"
#include "python/module_classes.h"

namespace qiml::python {
namespace {

PyObject* qim_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    if (PyTuple_GET_SIZE(args) != 0 || (kwargs != nullptr && PyDict_GET_SIZE(kwargs) != 0)) {
        PyErr_SetString(PyExc_TypeError, "QIM() takes no arguments");
        return nullptr;
    }
    auto* self = reinterpret_cast<PyQim*>(type->tp_alloc(type, 0));
    if (self == nullptr) return nullptr;
    self->access.bind_to_current_thread();
    self->inner = nullptr;
    return reinterpret_cast<PyObject*>(self);
}

void qim_dealloc(PyObject* object) {
    PyTypeObject* type = Py_TYPE(object);
    type->tp_free(object);
    Py_DECREF(type);
}

PyType_Slot qim_slots[] = {
    {Py_tp_doc, const_cast<char*>("QIM()\n--\n\n")},
    {Py_tp_new, reinterpret_cast<void*>(QIML_ENTRY(qim_new))},
    {Py_tp_dealloc, reinterpret_cast<void*>(qim_dealloc)},
    {0, nullptr},
};

PyType_Spec qim_spec = {
    "builtins.QIM",
    sizeof(PyQim),
    0,
    Py_TPFLAGS_DEFAULT,
    qim_slots,
};

}  // namespace

PyTypeObject* create_qim_type() { return create_class(&qim_spec); }

}  // namespace qiml::python
