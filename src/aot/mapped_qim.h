#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "aot/archive_reader.h"
#include "aot/file_mapping.h"
#include "aot/symbol_hash.h"
#include "support/result.h"

namespace qiml::aot {

struct QimLoader;

// A loaded cache file: the read-only mapping of a file that passed
// check_archive with version 1, kept for the object's lifetime. Lookups and
// iteration read the mapping in place and return views into it; a later cook
// that renames a new file over the cache does not disturb them.
class MappedQim {
public:
    MappedQim(MappedQim&&) noexcept = default;
    MappedQim& operator=(MappedQim&&) noexcept = default;

    // The checked root record of the mapped file.
    const ArchivedCookedAotBlob& archived() const;
    // The first value stored for `key`, or none.
    std::optional<std::string_view> get(std::string_view key) const { return get_hashed(key, symbol_hash(key)); }
    // See ArchiveReader::get_hashed and prefetch_hashed.
    std::optional<std::string_view> get_hashed(std::string_view key, std::uint64_t hash) const {
        if (!state_) return std::nullopt;
        return state_->reader.get_hashed(key, hash);
    }
    void prefetch_hashed(std::uint64_t hash) const noexcept {
        if (state_) state_->reader.prefetch_hashed(hash);
    }
    // Every readable (key, value) pair in stored order, repeats included.
    ArchiveReader::PairRange iter_pairs() const;
    static std::pair<std::uint64_t, std::uint64_t> span_bounds(Span span) {
        return ArchiveReader::span_bounds(span);
    }

private:
    friend struct QimLoader;
    // Gives the mapping's root record and takes ownership, or the check's detail text.
    static Result<MappedQim, std::string> adopt(FileMapping mapping);

    struct State {
        FileMapping mapping;
        ArchiveReader reader;
    };
    explicit MappedQim(std::unique_ptr<State> state) : state_(std::move(state)) {}

    // Null only in a moved-from object, which then reads as empty.
    std::unique_ptr<State> state_;
};

}  // namespace qiml::aot
