#pragma once

#include <optional>
#include <variant>

#include "aot/archive_reader.h"
#include "qim/qim_pair.h"
#include "support/seeded_hash.h"
#include "support/text.h"
#include "support/value_map.h"

namespace qiml {

// Walks the pairs of one document: an evaluated map in its (undefined) order,
// or a cache file's readable pairs in stored order. Owned by the caller, it
// borrows the document, which must outlive it.
class QimPairIterator {
public:
    using MapCursor = ValueMap::const_iterator;
    using MappedCursor = aot::ArchiveReader::PairIterator;

    QimPairIterator(MapCursor begin, MapCursor end) : cursor_(MapWalk{begin, end}) {}
    QimPairIterator(MappedCursor begin, MappedCursor end) : cursor_(MappedWalk{begin, end}) {}

    // The next pair, or none once every pair has been produced.
    std::optional<QimPair> next();

private:
    struct MapWalk {
        MapCursor at, end;
    };
    struct MappedWalk {
        MappedCursor at, end;
    };
    std::variant<MapWalk, MappedWalk> cursor_;
};

}  // namespace qiml
