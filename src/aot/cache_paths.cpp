#include "aot/cache_paths.h"

namespace qiml::aot {

namespace {

std::string with_extension(std::string_view path, std::string_view extension) {
    // The file name is the last component; trailing separators and "."
    // components do not count as one.
    std::size_t end = path.size();
    for (;;) {
        while (end > 0 && path[end - 1] == '/') --end;
        if (end >= 2 && path[end - 1] == '.' && path[end - 2] == '/') {
            --end;
            continue;
        }
        break;
    }
    const std::size_t slash = path.rfind('/', end == 0 ? 0 : end - 1);
    const std::size_t name_start = (slash == std::string_view::npos || end == 0) ? 0 : slash + 1;
    const std::string_view name = path.substr(name_start, end - name_start);
    if (name.empty() || name == "." || name == "..") return std::string(path);

    const std::size_t dot = name.rfind('.');
    const std::size_t stem_end = (dot == std::string_view::npos || dot == 0) ? end : name_start + dot;
    std::string result;
    result.reserve(stem_end + 1 + extension.size());
    result.append(path.substr(0, stem_end));
    result.push_back('.');
    result.append(extension);
    return result;
}

}  // namespace

std::string cache_path(std::string_view source) { return with_extension(source, "qim.bin"); }

std::string temp_cache_path(std::string_view cache) { return with_extension(cache, "qim.bin.tmp"); }

}  // namespace qiml::aot
