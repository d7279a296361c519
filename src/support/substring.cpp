#include "support/substring.h"

#include <string.h>

namespace qiml {

bool has_long_substring(std::string_view haystack, std::string_view needle) {
    if (needle.size() > haystack.size()) return false;
    // glibc's memmem searches long needles with the two-way algorithm; both
    // texts are non-empty here, so neither pointer is null.
    return memmem(haystack.data(), haystack.size(), needle.data(), needle.size()) != nullptr;
}

}  // namespace qiml
