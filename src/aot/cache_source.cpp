#include "aot/cache_source.h"

#include <string>

#include "aot/io_err.h"

namespace qiml::aot {

QimlError source_read_error(std::string_view source, std::string_view reason) {
    std::string message = "failed to read source asset '";
    message.append(source).append("': ").append(reason);
    return io_err(std::move(message));
}

Status require_regular_source(std::string_view source, const struct stat& info) {
    if (S_ISREG(info.st_mode)) return {};
    return source_read_error(source, "not a regular file");
}

}  // namespace qiml::aot
