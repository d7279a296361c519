#include "pipeline/tasks/scope_from_key.h"

#include <string>

namespace qiml {

Text scope_from_key(std::string_view key) {
    const std::size_t last_dot = key.rfind('.');
    if (last_dot == std::string_view::npos) return Text("root");
    std::string scope = "root::";
    scope.reserve(scope.size() + last_dot * 2);
    for (char c : key.substr(0, last_dot)) {
        if (c == '.') {
            scope += "::";
        } else {
            scope += c;
        }
    }
    return Text(scope);
}

}  // namespace qiml
