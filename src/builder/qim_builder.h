#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "builder/schema_field.h"

namespace qiml {

// Writes QIML text one item (assignment, comment or directive) at a time.
// Items are separated by single line breaks and the text never ends in one.
// Nothing given is parsed, checked, quoted or escaped. Each mutator appends
// all of its item or, when memory runs out (std::bad_alloc), nothing.
class QIMBuilder {
public:
    // The most `with_capacity` reserves up front; larger requests are
    // trimmed to it, since the buffer grows on demand anyway.
    static constexpr std::size_t kMaxReservedCapacity = std::size_t{4} << 20;

    QIMBuilder() = default;

    // An empty builder with room for min(capacity, kMaxReservedCapacity)
    // bytes; a reservation that fails is dropped. Never changes the text.
    static QIMBuilder with_capacity(std::uint64_t capacity) noexcept;

    QIMBuilder& add_line(std::string_view key, std::string_view value);
    QIMBuilder& comment(std::string_view text);
    // `import` introduces module imports in C++20, hence the underscore.
    QIMBuilder& import_(std::string_view path);
    QIMBuilder& type_alias(std::string_view alias, std::string_view type_name);
    // "@derive path::A::B" for the schema names in order.
    QIMBuilder& derive(std::string_view path, std::span<const std::string_view> schemas);
    // "@schema name { a: t, b*: u }" on one line.
    QIMBuilder& schema(std::string_view name, std::span<const SchemaField> fields);
    // "@schema name {", one indented line per field, then "}".
    QIMBuilder& schema_multiline(std::string_view name, std::span<const SchemaField> fields);

    // A copy of the text built so far; the builder stays usable.
    std::string as_string() const { return buffer_; }
    // The text built so far, without copying; valid until the next mutator.
    std::string_view view() const noexcept { return buffer_; }
    std::size_t size() const noexcept { return buffer_.size(); }
    std::size_t capacity() const noexcept { return buffer_.capacity(); }

private:
    // Reserves room for the separator and an item of `item_size` bytes, then
    // writes the separator; the appends that follow cannot fail.
    void begin_item(std::size_t item_size);

    std::string buffer_;
};

}  // namespace qiml
