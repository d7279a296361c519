#include "qim/qim.h"

#include <memory>
#include <string>

#include "aot/qim_loader.h"

namespace qiml {

Result<QIM, ErrorList> QIM::parse(std::string_view text, ErrorsKept kept) {
    return parse_with_source_name("raw_string", text, kept);
}

Result<QIM, ErrorList> QIM::load(std::string_view path, ErrorsKept kept) {
    auto mapped = aot::QimLoader::load_fast(path, kept);
    if (mapped.ok()) return QIM(std::move(*mapped));

    // Errors are reported under the loaded file, not the thread's document.
    // The cook attaches the source text where it read it; the rest (the file
    // could not be read, the cache could not be opened) name the path alone.
    ErrorList errors = std::move(mapped).error();
    auto origin = std::make_shared<const ErrorOrigin>(std::string(path), std::string());
    for (QimlError& error : errors) error = std::move(error).with_origin_if_absent(origin);
    return errors;
}

QimPairIterator QIM::iter() const {
    if (const auto* dynamic = std::get_if<QimBackend::Dynamic>(&backend_.variant)) {
        return QimPairIterator(dynamic->output.map.cbegin(), dynamic->output.map.cend());
    }
    const auto pairs = std::get<QimBackend::Mapped>(backend_.variant).mapped.iter_pairs();
    return QimPairIterator(pairs.begin(), pairs.end());
}

std::vector<std::string_view> QIM::keys() const {
    std::vector<std::string_view> keys;
    if (const auto* dynamic = std::get_if<QimBackend::Dynamic>(&backend_.variant)) {
        keys.reserve(dynamic->output.map.size());
    }
    for_each_pair([&](std::string_view key, std::string_view) { keys.push_back(key); });
    return keys;
}

std::size_t QIM::key_count() const {
    if (const auto* dynamic = std::get_if<QimBackend::Dynamic>(&backend_.variant)) {
        return dynamic->output.map.size();
    }
    // Unreadable pairs are not counted, so the count must walk them.
    std::size_t count = 0;
    for_each_pair([&](std::string_view, std::string_view) { ++count; });
    return count;
}

ValueMap QIM::to_map() const {
    // A fresh map (a fresh hashing key), not a copy of the document's own.
    ValueMap map;
    if (const auto* dynamic = std::get_if<QimBackend::Dynamic>(&backend_.variant)) {
        map.reserve(dynamic->output.map.size());
    }
    for_each_pair([&](std::string_view key, std::string_view value) { map.insert_or_assign(Text(key), Text(value)); });
    return map;
}

const TextMap<TypeInfo>* QIM::types() const {
    const auto* dynamic = std::get_if<QimBackend::Dynamic>(&backend_.variant);
    return dynamic ? &dynamic->output.types : nullptr;
}

const TextMap<SchemaInfo>* QIM::schemas() const {
    const auto* dynamic = std::get_if<QimBackend::Dynamic>(&backend_.variant);
    return dynamic ? &dynamic->output.schemas : nullptr;
}

}  // namespace qiml
