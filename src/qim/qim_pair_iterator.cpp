#include "qim/qim_pair_iterator.h"

namespace qiml {

std::optional<QimPair> QimPairIterator::next() {
    if (auto* walk = std::get_if<MapWalk>(&cursor_)) {
        if (walk->at == walk->end) return std::nullopt;
        QimPair pair{walk->at->first.view(), walk->at->second.view()};
        ++walk->at;
        return pair;
    }
    auto& walk = std::get<MappedWalk>(cursor_);
    if (walk.at == walk.end) return std::nullopt;
    QimPair pair = *walk.at;
    ++walk.at;
    return pair;
}

}  // namespace qiml
