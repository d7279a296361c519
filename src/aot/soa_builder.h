#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "aot/cooked_aot_blob.h"
#include "error/result.h"

namespace qiml::aot {

// Fills a CookedAotBlob during one compilation. The compilers push one
// assignment at a time and record its SymbolEntry themselves; the release
// validation reads the pool, the symbols and the two queues; finish() builds
// the hash table and hands the arrays over.
class SoaBuilder {
public:
    // A builder over the empty document, with room reserved for `expected`
    // assignments (32 bytes of text each). The reservation changes no result.
    static SoaBuilder with_capacity(std::size_t expected);

    // Appends the bytes to the pool and gives their span.
    Result<Span> push_string(std::string_view text);
    // Appends key and value, links a new assignment node under the root and
    // queues it for the release checks; gives its node index.
    Result<std::uint32_t> push_assignment(std::string_view key, std::string_view value);
    // The pool bytes of [start, start + len), or an error when outside the pool.
    Result<std::string_view> span_bytes(std::uint32_t start, std::uint32_t len) const;
    Result<std::string_view> span_bytes(Span span) const { return span_bytes(span.start, span.len); }

    // Builds the open-addressing table over `symbols`, in push order, with
    // one entry per key: the first pushed of a repeated key.
    CookedAotBlob finish() &&;

    // The empty-key/value check, then the reference check; the first error.
    Status run_release_validation() const;
    Status validate_release_type_checks() const;
    Status validate_release_references() const;

    // The node of the first-pushed symbol whose key bytes equal `name`.
    std::optional<std::uint32_t> find_symbol(std::string_view name) const;
    // First position in a hash-ordered sequence whose hash is not below `target`.
    static std::size_t lower_bound_symbol_hash(std::span<const SymbolEntry> sequence,
                                               std::uint64_t target);

    std::string string_blob;
    std::vector<FlatNode> nodes;
    std::vector<Span> key_spans;
    std::vector<Span> value_spans;
    std::vector<SymbolEntry> symbols;  // push order, never sorted
    std::optional<std::uint32_t> last_root_child;
    std::vector<std::uint32_t> queue_type_checks;
    std::vector<std::uint32_t> queue_ref_resolve;

private:
    // The pool bytes of `span`, when it lies inside the pool.
    std::optional<std::string_view> pool_bytes(Span span) const {
        if (span.end() > string_blob.size()) return std::nullopt;
        return std::string_view(string_blob.data() + span.start, span.len);
    }
    // The key bytes of `node`, when it is a node whose key span lies in the pool.
    std::optional<std::string_view> symbol_key(std::uint32_t node) const {
        if (node >= key_spans.size()) return std::nullopt;
        return pool_bytes(key_spans[node]);
    }
    // Equal hashes and equal readable key bytes.
    bool same_key(const SymbolEntry& a, const SymbolEntry& b) const;
    // The first-pushed entry of every readable key, ordered by hash and then
    // by key bytes, so find_symbol stays logarithmic however many entries
    // repeat a key or share its hash; rebuilt whenever `symbols` has grown.
    const std::vector<SymbolEntry>& symbol_index() const;
    mutable std::vector<SymbolEntry> symbol_index_;
    mutable std::size_t indexed_symbol_count_ = 0;
};

}  // namespace qiml::aot
