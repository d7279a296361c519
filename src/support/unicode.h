#pragma once

#include <string_view>

namespace qiml::unicode {

// Unicode character properties used by the language (UCD-derived tables).
bool is_white_space(char32_t cp);  // White_Space (PropList.txt)
bool is_alphabetic(char32_t cp);   // Alphabetic (DerivedCoreProperties.txt)
bool is_numeric(char32_t cp);      // general categories Nd, Nl, No (UnicodeData.txt)

// Removes leading and trailing White_Space characters. Bytes that are not
// valid UTF-8 are never white space and stop the trim.
std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);

}  // namespace qiml::unicode
