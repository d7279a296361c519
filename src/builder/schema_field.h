#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "support/text.h"

namespace qiml {

// One field of a schema declaration, written as `name: type` or, when the
// field may be absent, `name*: type`.
struct SchemaField {
    Text name;
    Text type_name;
    // Named `is_optional` because a class cannot hold both a data member and
    // the static constructor `optional` under one name.
    bool is_optional = false;

    static SchemaField required(std::string_view name, std::string_view type_name);
    static SchemaField optional(std::string_view name, std::string_view type_name);

    // Appends the field text to `out`.
    void to_qiml_writer(std::string& out) const;
    std::string to_qiml() const;

    // Byte length of the field text, so writers can reserve before appending.
    std::size_t qiml_size() const noexcept { return name.size() + (is_optional ? 1 : 0) + 2 + type_name.size(); }
};

}  // namespace qiml
