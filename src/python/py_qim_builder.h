#pragma once

#include "python/object_access.h"
#include "python/python_api.h"

namespace qiml {
class QIMBuilder;
}

namespace qiml::python {

// The Python class QIMBuilder: owns one text builder, bound to the thread
// that created it.
struct PyQimBuilder {
    PyObject_HEAD
    ObjectAccess access;  // creating thread and shared/exclusive holders
    QIMBuilder* inner;    // the builder; never null once constructed
};

}  // namespace qiml::python
