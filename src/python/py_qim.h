#pragma once

#include "python/object_access.h"
#include "python/python_api.h"

namespace qiml {
class QIM;
}

namespace qiml::python {

// The Python class QIM: owns at most one document; null `inner` means closed.
struct PyQim {
    PyObject_HEAD
    ObjectAccess access;  // creating thread and shared/exclusive holders
    QIM* inner;           // the open document, or null once closed

    // The open document, or null with RuntimeError "QIM instance is closed" set.
    QIM* inner_ref();
};

}  // namespace qiml::python
