// The module qim_rs: the library's classes, version 2.5.1, an empty docstring.
#include "python/internal_failure.h"
#include "python/module_classes.h"

namespace {

int exec_qim_rs(PyObject* module) {
    return qiml::python::register_module(module, qiml::python::Flavor::QimRs, "2.5.1");
}

PyModuleDef_Slot qim_rs_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(QIML_ENTRY(exec_qim_rs))},
    {0, nullptr},
};

PyModuleDef qim_rs_definition = {
    PyModuleDef_HEAD_INIT,
    "qim_rs",  // m_name
    "",        // m_doc: an empty text, so __doc__ is "" rather than None
    0,         // m_size: no per-module state
    nullptr,   // m_methods: none
    qim_rs_slots,
    nullptr,  // m_traverse
    nullptr,  // m_clear
    nullptr,  // m_free
};

}  // namespace

extern "C" __attribute__((visibility("default"))) PyObject* PyInit_qim_rs() {
    return PyModuleDef_Init(&qim_rs_definition);
}
