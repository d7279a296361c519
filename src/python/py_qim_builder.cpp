#include "python/py_qim_builder.h"

#include "python/internal_failure.h"
#include "python/module_classes.h"

namespace qiml::python {
namespace {

PyObject* builder_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    if (PyTuple_GET_SIZE(args) != 0 || (kwargs != nullptr && PyDict_GET_SIZE(kwargs) != 0)) {
        PyErr_SetString(PyExc_TypeError, "QIMBuilder() takes no arguments");
        return nullptr;
    }
    auto* self = reinterpret_cast<PyQimBuilder*>(type->tp_alloc(type, 0));
    if (self == nullptr) return nullptr;
    self->access.bind_to_current_thread();
    self->inner = nullptr;
    return reinterpret_cast<PyObject*>(self);
}

void builder_dealloc(PyObject* object) {
    PyTypeObject* type = Py_TYPE(object);
    type->tp_free(object);
    Py_DECREF(type);
}

PyType_Slot builder_slots[] = {
    {Py_tp_doc, const_cast<char*>("QIMBuilder()\n--\n\n")},
    {Py_tp_new, reinterpret_cast<void*>(QIML_ENTRY(builder_new))},
    {Py_tp_dealloc, reinterpret_cast<void*>(builder_dealloc)},
    {0, nullptr},
};

PyType_Spec builder_spec = {
    "QIMBuilder",
    sizeof(PyQimBuilder),
    0,
    Py_TPFLAGS_DEFAULT,
    builder_slots,
};

}  // namespace

PyTypeObject* create_qim_builder_type() {
    return create_class(&builder_spec);
}

}  // namespace qiml::python
