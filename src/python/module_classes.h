#pragma once

#include "python/python_api.h"

namespace qiml::python {

// The two modules carry the same classes as distinct class objects.
enum class Flavor { QimRs = 0, QimPy = 1 };

struct ModuleClasses {
    PyTypeObject* qim = nullptr;
    PyTypeObject* builder = nullptr;
    PyTypeObject* schema_field = nullptr;
};

// The class objects of one module, created on the module's first execution
// and reused when it is executed again.
ModuleClasses& module_classes(Flavor flavor);

// Creates a class from its spec (named "builtins.<Name>": the classes carry no
// module of their own) with its static methods bound to the class.
PyTypeObject* create_class(PyType_Spec* spec);

// Creates the class objects (defined beside their wrapper types).
PyTypeObject* create_qim_type();
PyTypeObject* create_qim_builder_type();
PyTypeObject* create_schema_field_type();

// The execution step of a module: adds QIM, QIMBuilder, SchemaField and
// __version__, in that order, each name appended to __all__ first.
int register_module(PyObject* module, Flavor flavor, const char* version);

}  // namespace qiml::python
