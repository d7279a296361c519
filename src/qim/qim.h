#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "error/errors_kept.h"
#include "error/result.h"
#include "pipeline/formatter/formatting_options.h"
#include "aot/symbol_hash.h"
#include "qim/qim_backend.h"
#include "qim/qim_lsp_assist.h"
#include "qim/qim_pair.h"
#include "qim/qim_pair_iterator.h"

namespace qiml {

// One document: evaluated from text, or loaded from a file through its
// compiled cache. Immutable once made. Every text a query returns is a view
// into the document and lives as long as it; only to_map copies.
class QIM {
public:
    // The empty document: an evaluated one with three empty maps.
    QIM() : backend_(PipelineOutput{}) {}
    explicit QIM(PipelineOutput output) : backend_(std::move(output)) {}
    explicit QIM(aot::MappedQim mapped) : backend_(std::move(mapped)) {}

    // Evaluates `text` under the name "raw_string" (see parse_with_source_name).
    static Result<QIM, ErrorList> parse(std::string_view text, ErrorsKept kept = ErrorsKept::All);
    // Evaluates `text`, leaving the thread's render context set to
    // (`source_name`, `text`) so the errors returned render under that name.
    // A caller that reports only the first error keeps only that one.
    static Result<QIM, ErrorList> parse_with_source_name(std::string_view source_name, std::string_view text,
                                                         ErrorsKept kept = ErrorsKept::All);
    // Maps the compiled cache beside the file at `path`, compiling it first
    // when it is missing or stale. Every error returned names `path` as its
    // file (unless it names a file of its own); the render context is left
    // alone. A failed compile gives the errors `kept` asks for.
    static Result<QIM, ErrorList> load(std::string_view path, ErrorsKept kept = ErrorsKept::All);

    // The value of `key`; for a key stored twice in a cache, the first.
    std::optional<std::string_view> get(std::string_view key) const { return get(prepare(key)); }

    // A lookup prepared ahead: the key hashed once for this document, and
    // the first memory read of the lookup already started, so that a caller
    // with other work to do before it needs the value overlaps that read.
    // Valid only for the document that prepared it.
    struct Lookup {
        std::string_view key;
        std::uint64_t hash;
    };
    Lookup prepare(std::string_view key) const noexcept {
        if (const auto* dynamic = std::get_if<QimBackend::Dynamic>(&backend_.variant)) {
            const Lookup lookup{key, dynamic->index.hash_of(key)};
            dynamic->index.prefetch_hashed(lookup.hash);
            return lookup;
        }
        const Lookup lookup{key, aot::symbol_hash(key)};
        std::get<QimBackend::Mapped>(backend_.variant).mapped.prefetch_hashed(lookup.hash);
        return lookup;
    }
    std::optional<std::string_view> get(const Lookup& lookup) const {
        if (const auto* dynamic = std::get_if<QimBackend::Dynamic>(&backend_.variant)) {
            const auto* entry = dynamic->index.find_hashed(lookup.key, lookup.hash);
            if (entry == nullptr) return std::nullopt;
            return entry->second.view();
        }
        return std::get<QimBackend::Mapped>(backend_.variant).mapped.get_hashed(lookup.key, lookup.hash);
    }
    bool contains(std::string_view key) const { return get(key).has_value(); }

    // Every pair: an evaluated map in its undefined order, or a cache's
    // readable pairs in stored order (repeats included).
    QimPairIterator iter() const;
    // The same walk as iter(), with one dispatch instead of one per pair.
    template <class Visit>
    void for_each_pair(Visit&& visit) const;

    // The key of every pair of iter(), in that order, repeats included.
    std::vector<std::string_view> keys() const;
    // keys().size(), without building the list.
    std::size_t key_count() const;
    // Owned copies of the pairs; of a repeated key, the later pair wins.
    ValueMap to_map() const;

    // The registries of an evaluated document; null for a loaded one.
    const TextMap<TypeInfo>* types() const;
    const TextMap<SchemaInfo>* schemas() const;

    // (query, its value) when `query` is a key; otherwise every pair whose
    // value is exactly `query`.
    std::vector<QimPair> find(std::string_view query) const;
    // Every pair whose key contains `pattern` (the empty pattern: all pairs).
    std::vector<QimPair> deep_search(std::string_view pattern) const;
    // The key of every pair whose value is exactly `target_value`.
    std::vector<std::string_view> reverse_search(std::string_view target_value) const;

    // Formatting reads only `content`, never the document. Both leave the
    // render context set to ("<format>", content) and give the lexical error,
    // else the first syntax error, else the formatter's result.
    Result<std::string> format(std::string_view content, const FormattingOptions& options) const;
    Result<std::string> format_range(std::string_view content, FormatRange range,
                                     const FormattingOptions& options) const;
    // Every lexical or syntax error of `content`, or its formatted form when
    // it has none. Leaves the render context set to ("<lsp>", content).
    static QimLspAssist lsp_assist(std::string_view content, const FormattingOptions& options);

    const QimBackend& backend() const { return backend_; }

private:
    QimBackend backend_;
};

template <class Visit>
void QIM::for_each_pair(Visit&& visit) const {
    if (const auto* dynamic = std::get_if<QimBackend::Dynamic>(&backend_.variant)) {
        for (const auto& [key, value] : dynamic->output.map) visit(key.view(), value.view());
        return;
    }
    for (const auto [key, value] : std::get<QimBackend::Mapped>(backend_.variant).mapped.iter_pairs()) {
        visit(key, value);
    }
}

}  // namespace qiml
