#include <cstdint>

#include "qiml/parsing/parsing.h"
#include "support/unicode.h"

namespace qiml::parsing {

namespace {

// Brackets of either kind move the depth; they are neither told apart nor
// matched, and the depth may go negative.
void track_depth(char c, std::int32_t& depth) {
    if (c == '[' || c == '{') {
        ++depth;
    } else if (c == ']' || c == '}') {
        --depth;
    }
}

QimlError malformed_object(std::string_view value) {
    std::string shown(value);
    return QimlError(MalformedLiteral{"inline object", shown},
                     ErrorDiagnostics("Malformed inline object",
                                      "Inline object must be wrapped in '{}', got: '" + shown + "'",
                                      "Wrap your object with curly braces: { key = value }"));
}

QimlError missing_separator(std::string_view entry) {
    std::string shown(entry);
    return QimlError(MalformedLiteral{"field pair", shown},
                     ErrorDiagnostics("Missing field separator",
                                      "Field entry '" + shown + "' has no '=' or ':' separator",
                                      "Use format: key = value or key: value"));
}

QimlError empty_key(std::string_view entry) {
    std::string shown(entry);
    return QimlError(InvalidValue{"Empty key in field '" + shown + "'", "non-empty field name"},
                     ErrorDiagnostics("Empty field name in inline object",
                                      "Field entry '" + shown + "' has no valid key",
                                      "Provide a valid key name before '=' or ':'"));
}

}  // namespace

bool is_inline_object(std::string_view value) {
    const std::string_view t = unicode::trim(value);
    return t.size() >= 2 && t.front() == '{' && t.back() == '}';
}

std::vector<std::string_view> split_top_level_fields(std::string_view s) {
    std::vector<std::string_view> pieces;
    std::int32_t depth = 0;
    std::size_t piece_start = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == ',' && depth == 0) {
            pieces.push_back(s.substr(piece_start, i - piece_start));
            piece_start = i + 1;
        } else {
            track_depth(c, depth);
        }
    }
    pieces.push_back(s.substr(piece_start));
    return pieces;
}

Result<std::pair<std::string_view, std::string_view>> split_field_pair(std::string_view entry) {
    std::int32_t depth = 0;
    for (std::size_t i = 0; i < entry.size(); ++i) {
        const char c = entry[i];
        if ((c == ':' || c == '=') && depth == 0) {
            return std::pair{entry.substr(0, i), entry.substr(i + 1)};
        }
        track_depth(c, depth);
    }
    // The error names the entry as the inline-object parser hands it over: trimmed.
    return missing_separator(unicode::trim(entry));
}

Result<std::vector<std::pair<std::string, std::string>>> parse_inline_object(std::string_view value) {
    const std::string_view t = unicode::trim(value);
    if (t.size() < 2 || t.front() != '{' || t.back() != '}') return malformed_object(value);
    const std::string_view inside = t.substr(1, t.size() - 2);

    std::vector<std::pair<std::string, std::string>> pairs;
    for (std::string_view piece : split_top_level_fields(inside)) {
        const std::string_view entry = unicode::trim(piece);
        if (entry.empty()) continue;
        auto split = split_field_pair(entry);
        if (!split.ok()) return std::move(split).error();
        const std::string_view key = unicode::trim(split->first);
        if (key.empty()) return empty_key(entry);
        std::string_view field_value = unicode::trim(split->second);
        if (field_value.empty() || (field_value.front() != '{' && field_value.front() != '[')) {
            field_value = unwrap_quotes(field_value);
        }
        pairs.emplace_back(std::string(key), std::string(field_value));
    }
    return pairs;
}

}  // namespace qiml::parsing
