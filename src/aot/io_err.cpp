#include "aot/io_err.h"

namespace qiml::aot {

QimlError io_err(std::string message) { return QimlError(IoError{std::move(message)}); }

}  // namespace qiml::aot
