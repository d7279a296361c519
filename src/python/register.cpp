#include "python/module_classes.h"

#include "python/static_methods.h"
#include "python/wait_interrupt.h"

namespace qiml::python {

ModuleClasses& module_classes(Flavor flavor) {
    static ModuleClasses classes[2];
    return classes[static_cast<int>(flavor)];
}

PyTypeObject* create_class(PyType_Spec* spec) {
    auto* type = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(spec));
    if (type != nullptr && !bind_static_methods_to_class(type)) {
        Py_DECREF(type);
        return nullptr;
    }
    return type;
}

namespace {

int add_to_all(PyObject* module, const char* name) {
    PyObject* all = PyObject_GetAttrString(module, "__all__");
    if (all == nullptr) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return -1;
        PyErr_Clear();
        all = PyList_New(0);
        if (all == nullptr) return -1;
        if (PyObject_SetAttrString(module, "__all__", all) < 0) {
            Py_DECREF(all);
            return -1;
        }
    }
    PyObject* text = PyUnicode_FromString(name);
    int rc = text == nullptr ? -1 : PyList_Append(all, text);
    Py_XDECREF(text);
    Py_DECREF(all);
    return rc;
}

int add_attribute(PyObject* module, const char* name, PyObject* value) {
    if (add_to_all(module, name) < 0) return -1;
    return PyModule_AddObjectRef(module, name, value);
}

int add_class(PyObject* module, const char* name, PyTypeObject*& slot, PyTypeObject* (*create)()) {
    if (slot == nullptr) {
        slot = create();
        if (slot == nullptr) return -1;
    }
    return add_attribute(module, name, reinterpret_cast<PyObject*>(slot));
}

}  // namespace

int register_module(PyObject* module, Flavor flavor, const char* version) {
    install_wait_interrupt();
    ModuleClasses& classes = module_classes(flavor);
    if (add_class(module, "QIM", classes.qim, create_qim_type) < 0) return -1;
    if (add_class(module, "QIMBuilder", classes.builder, create_qim_builder_type) < 0) return -1;
    if (add_class(module, "SchemaField", classes.schema_field, create_schema_field_type) < 0) return -1;
    PyObject* version_text = PyUnicode_FromString(version);
    if (version_text == nullptr) return -1;
    int rc = add_attribute(module, "__version__", version_text);
    Py_DECREF(version_text);
    return rc;
}

}  // namespace qiml::python
