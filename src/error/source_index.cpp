#include "error/source_index.h"

#include "support/text_lines.h"

namespace qiml {

TypeAliasLineInfo alias_line_info(std::uint64_t number, std::string_view text, std::string_view alias_name) {
    const std::size_t offset = text.find(alias_name);
    return TypeAliasLineInfo{number, text, offset == std::string_view::npos ? 1 : offset + 1};
}

SourceIndex::SourceIndex(std::string_view source) : source_(source) {
    for (std::string_view text : TextLines(source)) {
        lines_.push_back(text);
        if (auto alias = declared_type_alias(text)) first_alias_line_.try_emplace(*alias, lines_.size());
    }
}

std::optional<std::string_view> SourceIndex::line(std::uint64_t number) const {
    if (number == 0 || number > lines_.size()) return std::nullopt;
    return lines_[number - 1];
}

std::optional<TypeAliasLineInfo> SourceIndex::type_alias(std::string_view alias_name) const {
    auto it = first_alias_line_.find(alias_name);
    if (it == first_alias_line_.end()) return std::nullopt;
    return alias_line_info(it->second, lines_[it->second - 1], alias_name);
}

std::optional<std::size_t> SourceIndex::find_in_line(std::uint64_t number, std::string_view needle) const {
    const std::string_view text = lines_[number - 1];
    if (text.size() <= kDirectlySearchedLine) return first_occurrence(text, needle);
    const std::lock_guard lock(searches_mutex_);
    return searches_.try_emplace(number, text).first->second.find(needle);
}

}  // namespace qiml
