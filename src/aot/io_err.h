#pragma once

#include <string>

#include "error/qiml_error.h"

namespace qiml::aot {

// The cache's file failures: an IoError whose details are the whole message.
QimlError io_err(std::string message);

}  // namespace qiml::aot
