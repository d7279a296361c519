#include "pipeline/tasks/scope_from_key.h"

#include <string>

namespace qiml {

Text scope_from_key(std::string_view key) {
    const std::size_t last_dot = key.rfind('.');
    if (last_dot == std::string_view::npos) return Text("root");
    constexpr std::string_view kPrefix = "root::";
    const std::string_view parent = key.substr(0, last_dot);
    // Short scopes, the usual ones, are put together on the stack.
    char buffer[64];
    std::string heap;
    char* out = buffer;
    std::size_t size = kPrefix.size() + parent.size();
    for (char c : parent) size += c == '.' ? 1 : 0;
    if (size > sizeof buffer) {
        heap.resize(size);
        out = heap.data();
    }
    char* at = out;
    for (char c : kPrefix) *at++ = c;
    for (char c : parent) {
        if (c == '.') {
            *at++ = ':';
            *at++ = ':';
        } else {
            *at++ = c;
        }
    }
    return Text(std::string_view(out, size));
}

}  // namespace qiml
