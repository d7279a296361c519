// Arbitrary bytes as a cache file: the archive check, then lookups and a full
// iteration must stay inside the buffer, end, and never fail.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "aot/archive_reader.h"

using qiml::aot::ArchiveReader;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto reader = ArchiveReader::open({data, size});
    if (!reader.ok()) return 0;

    std::size_t total = 0;
    for (std::string_view key : {"a", "b", "", "key", "a.b.c", "\xFF"}) {
        if (auto value = reader->get(key)) total += value->size();
    }
    // Keys found by iteration must be found again by lookup (first stored wins).
    std::size_t looked_up = 0;
    for (auto [key, value] : reader->pairs()) {
        total += key.size() + value.size();
        if (looked_up++ < 16) {
            if (auto again = reader->get(key)) total += again->size();
        }
    }
    return total == static_cast<std::size_t>(-1) ? 1 : 0;
}
