#pragma once

#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "qim/qim.h"

// Documents and pair lists for the document tests.
namespace qim_test {

using Pairs = std::vector<std::pair<std::string, std::string>>;
using Keys = std::vector<std::string>;

// An evaluated document with the given values and no registries.
inline qiml::QIM dynamic_document(std::initializer_list<std::pair<const char*, const char*>> pairs) {
    qiml::PipelineOutput output;
    for (const auto& [key, value] : pairs) output.map.insert_or_assign(qiml::Text(key), qiml::Text(value));
    return qiml::QIM(std::move(output));
}

inline Pairs owned(const std::vector<qiml::QimPair>& pairs) {
    Pairs out;
    for (const auto& [key, value] : pairs) out.emplace_back(key, value);
    return out;
}

inline Keys owned(const std::vector<std::string_view>& keys) { return Keys(keys.begin(), keys.end()); }

template <class T>
std::vector<T> sorted(std::vector<T> items) {
    std::sort(items.begin(), items.end());
    return items;
}

inline Pairs iterated(const qiml::QIM& document) {
    Pairs out;
    auto pairs = document.iter();
    while (auto pair = pairs.next()) out.emplace_back(pair->first, pair->second);
    return out;
}

}  // namespace qim_test
