#include "aot/mapped_qim.h"

namespace qiml::aot {

Result<MappedQim, std::string> MappedQim::adopt(FileMapping mapping) {
    auto reader = ArchiveReader::open(mapping.bytes());
    if (!reader.ok()) return std::move(reader).error();
    // The mapped pages stay where they are when the mapping object moves.
    return MappedQim(std::make_unique<State>(State{std::move(mapping), *reader}));
}

const ArchivedCookedAotBlob& MappedQim::archived() const {
    static const ArchivedCookedAotBlob kNothing{};
    return state_ ? state_->reader.root() : kNothing;
}

ArchiveReader::PairRange MappedQim::iter_pairs() const {
    if (!state_) return ArchiveReader::PairRange(nullptr, 1);
    return state_->reader.pairs();
}

}  // namespace qiml::aot
