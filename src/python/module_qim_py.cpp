// The module qim_py: the same classes, version 2.5.0, with its own docstring.
#include "python/internal_failure.h"
#include "python/module_classes.h"

namespace {

int exec_qim_py(PyObject* module) {
    return qiml::python::register_module(module, qiml::python::Flavor::QimPy, "2.5.0");
}

PyModuleDef_Slot qim_py_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(QIML_ENTRY(exec_qim_py))},
    {0, nullptr},
};

PyModuleDef qim_py_definition = {
    PyModuleDef_HEAD_INIT,
    "qim_py",
    "Python extension-module entry point, compiled only with `--features python`.\n\n"
    "In Python: `import qim_py`",
    0,
    nullptr,
    qim_py_slots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) PyObject* PyInit_qim_py() {
    return PyModuleDef_Init(&qim_py_definition);
}
