// Arbitrary text through the line compiler, the archive writer and the
// reader: compiling never fails badly, and a compiled document reads back
// pair for pair, with `get` giving the first value stored for a key.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "aot/archive_blob.h"
#include "aot/archive_reader.h"
#include "aot/compile_text.h"
#include "support/utf8.h"

using namespace qiml::aot;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto blob = compile_text(text);
    if (!blob.ok()) {
        if (blob.error().empty()) __builtin_trap();
        return 0;
    }
    auto bytes = archive_blob(*blob);
    if (!bytes.ok()) __builtin_trap();
    auto reader = ArchiveReader::open(*bytes);
    if (!reader.ok() || reader->root().version != 1) __builtin_trap();

    std::vector<std::pair<std::string_view, std::string_view>> stored;
    for (std::size_t i = 1; i < blob->nodes.size(); ++i) {
        const Span k = blob->key_spans[i], v = blob->value_spans[i];
        stored.emplace_back(std::string_view(blob->string_blob).substr(k.start, k.len),
                            std::string_view(blob->string_blob).substr(v.start, v.len));
    }
    // Only valid UTF-8 source reaches a cache; other bytes may be skipped.
    if (!qiml::utf8::is_valid(text)) return 0;

    std::size_t i = 0;
    for (auto pair : reader->pairs()) {
        if (i >= stored.size() || pair != stored[i]) __builtin_trap();
        ++i;
    }
    if (i != stored.size()) __builtin_trap();
    for (std::size_t j = 0; j < stored.size() && j < 32; ++j) {
        std::size_t first = 0;
        while (stored[first].first != stored[j].first) ++first;
        if (reader->get(stored[j].first) != stored[first].second) __builtin_trap();
    }
    return 0;
}
