#pragma once

#include "error/qiml_error.h"
#include "support/result.h"

namespace qiml {

// Fallible operations fail with one QimlError unless they name another error
// (ErrorList where an operation reports every problem it meets). The default
// is added by redeclaring the template, so that support's Result stays free
// of the error model.
template <class T, class E = QimlError>
class Result;

// The result of an operation whose success carries nothing.
using Status = Result<void>;

}  // namespace qiml
