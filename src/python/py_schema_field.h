#pragma once

#include "builder/schema_field.h"
#include "python/python_api.h"

namespace qiml::python {

// The Python class SchemaField: one field of a schema declaration. Immutable
// and not bound to a thread; instances come only from its static methods.
struct PySchemaField {
    PyObject_HEAD
    SchemaField inner;  // built in place by the static methods
};

// The field held by `object` when it is an instance of `field_class`, else null.
const SchemaField* schema_field_of(PyObject* object, PyTypeObject* field_class);

}  // namespace qiml::python
