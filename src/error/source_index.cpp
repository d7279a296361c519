#include "error/source_index.h"

#include "support/unicode.h"

namespace qiml {

SourceIndex::SourceIndex(std::string_view source) : source_(source) {
    constexpr std::string_view kType = "@type";
    std::size_t start = 0;
    while (start < source.size()) {
        std::size_t end = source.find('\n', start);
        std::size_t next = end == std::string_view::npos ? source.size() : end + 1;
        if (end == std::string_view::npos) end = source.size();
        std::string_view text = source.substr(start, end - start);
        if (end < source.size() && !text.empty() && text.back() == '\r') text.remove_suffix(1);
        lines_.push_back(text);
        start = next;

        std::string_view rest = unicode::trim_start(text);
        if (!rest.starts_with(kType)) continue;
        while (rest.starts_with(kType)) rest.remove_prefix(kType.size());
        rest = unicode::trim_start(rest);
        std::size_t equals = rest.find('=');
        if (equals == std::string_view::npos) continue;
        first_alias_line_.try_emplace(unicode::trim(rest.substr(0, equals)), lines_.size());
    }
}

std::optional<std::string_view> SourceIndex::line(std::uint64_t number) const {
    if (number == 0 || number > lines_.size()) return std::nullopt;
    return lines_[number - 1];
}

std::optional<TypeAliasLineInfo> SourceIndex::type_alias(std::string_view alias_name) const {
    auto it = first_alias_line_.find(alias_name);
    if (it == first_alias_line_.end()) return std::nullopt;
    std::string_view text = lines_[it->second - 1];
    std::size_t offset = text.find(alias_name);
    return TypeAliasLineInfo{it->second, text, offset == std::string_view::npos ? 1 : offset + 1};
}

}  // namespace qiml
