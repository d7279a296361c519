#include "python/py_schema_field.h"

#include <array>
#include <new>
#include <string>
#include <utility>

#include "python/arguments.h"
#include "python/internal_failure.h"
#include "python/method_table.h"
#include "python/module_classes.h"

namespace qiml::python {

const SchemaField* schema_field_of(PyObject* object, PyTypeObject* field_class) {
    if (field_class == nullptr || Py_TYPE(object) != field_class) return nullptr;
    return &reinterpret_cast<PySchemaField*>(object)->inner;
}

namespace {

// Static methods receive their class as `self`; each module has its own.
PyTypeObject* own_field_class(PyObject* self) {
    for (Flavor flavor : {Flavor::QimRs, Flavor::QimPy}) {
        PyTypeObject* field_class = module_classes(flavor).schema_field;
        if (field_class != nullptr && self == reinterpret_cast<PyObject*>(field_class)) return field_class;
    }
    raise_internal_failure("SchemaField static method called without its class");
    return nullptr;
}

PyObject* new_field(PyObject* self, const char* function, PyObject* const* args, Py_ssize_t nargs,
                    PyObject* kwnames, SchemaField (*make)(std::string_view, std::string_view)) {
    static constexpr std::array<const char*, 2> kNames = {"name", "type_name"};
    PyObject* bound[kNames.size()];
    if (!bind_arguments(function, kNames, args, nargs, kwnames, bound)) return nullptr;
    PyTypeObject* field_class = own_field_class(self);
    if (field_class == nullptr) return nullptr;
    std::string_view name, type_name;
    if (!text_argument(bound[0], kNames[0], name) || !text_argument(bound[1], kNames[1], type_name)) {
        return nullptr;
    }
    SchemaField field = make(name, type_name);
    PyObject* object = field_class->tp_alloc(field_class, 0);
    if (object == nullptr) return nullptr;
    new (&reinterpret_cast<PySchemaField*>(object)->inner) SchemaField(std::move(field));
    return object;
}

PyObject* field_required(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return new_field(self, "required", args, nargs, kwnames, &SchemaField::required);
}

PyObject* field_optional(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return new_field(self, "optional", args, nargs, kwnames, &SchemaField::optional);
}

PyObject* field_repr(PyObject* self) {
    const SchemaField& field = reinterpret_cast<PySchemaField*>(self)->inner;
    std::string text;
    text.reserve(field.qiml_size() + 13);
    text.append("SchemaField(");
    field.to_qiml_writer(text);
    text.push_back(')');
    return to_str(text);
}

void field_dealloc(PyObject* object) {
    PyTypeObject* type = Py_TYPE(object);
    reinterpret_cast<PySchemaField*>(object)->inner.~SchemaField();
    type->tp_free(object);
    Py_DECREF(type);
}

constexpr int kStaticFastcall = kFastcall | METH_STATIC;

PyMethodDef field_methods[] = {
    {"required", as_method(QIML_ENTRY(field_required)), kStaticFastcall, "required(name, type_name)\n--\n\n"},
    {"optional", as_method(QIML_ENTRY(field_optional)), kStaticFastcall, "optional(name, type_name)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot field_slots[] = {
    {Py_tp_methods, field_methods},
    {Py_tp_repr, reinterpret_cast<void*>(QIML_ENTRY(field_repr))},
    {Py_tp_dealloc, reinterpret_cast<void*>(QIML_ENTRY(field_dealloc))},
    {0, nullptr},
};

PyType_Spec field_spec = {
    // Named with its module: a bare name makes the interpreter warn that the
    // class has no __module__ (an import error under -W error).
    "builtins.SchemaField",
    sizeof(PySchemaField),
    0,
    // No constructor: calling the class raises TypeError.
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION,
    field_slots,
};

}  // namespace

PyTypeObject* create_schema_field_type() {
    return create_class(&field_spec);
}

}  // namespace qiml::python
