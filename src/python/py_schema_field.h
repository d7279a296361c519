#pragma once

#include "python/python_api.h"

namespace qiml {
struct SchemaField;
}

namespace qiml::python {

// The Python class SchemaField: one field of a schema declaration. Not bound
// to a thread; instances come only from its static methods.
struct PySchemaField {
    PyObject_HEAD
    SchemaField* inner;  // never null once constructed
};

}  // namespace qiml::python
