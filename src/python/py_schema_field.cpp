#include "python/py_schema_field.h"

#include "python/internal_failure.h"
#include "python/module_classes.h"

namespace qiml::python {
namespace {

void schema_field_dealloc(PyObject* object) {
    PyTypeObject* type = Py_TYPE(object);
    type->tp_free(object);
    Py_DECREF(type);
}

PyType_Slot schema_field_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(schema_field_dealloc)},
    {0, nullptr},
};

PyType_Spec schema_field_spec = {
    "SchemaField",
    sizeof(PySchemaField),
    0,
    // No constructor: calling the class raises TypeError.
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION,
    schema_field_slots,
};

}  // namespace

PyTypeObject* create_schema_field_type() {
    return create_class(&schema_field_spec);
}

}  // namespace qiml::python
