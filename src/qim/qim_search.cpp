#include "qim/qim.h"
#include "support/substring.h"

namespace qiml {

std::vector<QimPair> QIM::find(std::string_view query) const {
    std::vector<QimPair> found;
    if (const auto value = get(query)) {
        found.emplace_back(query, *value);
        return found;
    }
    for_each_pair([&](std::string_view key, std::string_view value) {
        if (value == query) found.emplace_back(key, value);
    });
    return found;
}

std::vector<QimPair> QIM::deep_search(std::string_view pattern) const {
    std::vector<QimPair> found;
    for_each_pair([&](std::string_view key, std::string_view value) {
        if (has_substring(key, pattern)) found.emplace_back(key, value);
    });
    return found;
}

std::vector<std::string_view> QIM::reverse_search(std::string_view target_value) const {
    std::vector<std::string_view> found;
    for_each_pair([&](std::string_view key, std::string_view value) {
        if (value == target_value) found.push_back(key);
    });
    return found;
}

}  // namespace qiml
