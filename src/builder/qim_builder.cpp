#include "builder/qim_builder.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <new>

namespace qiml {
namespace {

// Sum of byte counts; an impossible total is reported like any allocation
// that cannot be satisfied.
std::size_t total_size(std::initializer_list<std::size_t> parts) {
    std::size_t total = 0;
    for (std::size_t part : parts) {
        if (part > SIZE_MAX - total) throw std::bad_alloc();
        total += part;
    }
    return total;
}

std::size_t fields_size(std::span<const SchemaField> fields, std::size_t separator) {
    std::size_t total = 0;
    for (const SchemaField& field : fields) total = total_size({total, separator, field.qiml_size()});
    return total;
}

constexpr std::string_view kFieldSeparator = ", ";
constexpr std::string_view kFieldIndent = "\n    ";

}  // namespace

QIMBuilder QIMBuilder::with_capacity(std::uint64_t capacity) noexcept {
    QIMBuilder builder;
    const auto room = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, kMaxReservedCapacity));
    try {
        builder.buffer_.reserve(room);
    } catch (const std::exception&) {
        // The room is only a hint; the buffer grows on demand.
    }
    return builder;
}

void QIMBuilder::begin_item(std::size_t item_size) {
    const bool separated = !buffer_.empty();
    const std::size_t needed = total_size({buffer_.size(), separated ? 1u : 0u, item_size});
    if (needed > buffer_.max_size()) throw std::bad_alloc();
    if (needed > buffer_.capacity()) {
        // Grow geometrically ourselves: reserve() alone may allocate exactly.
        const std::size_t doubled = std::min(buffer_.max_size(), buffer_.capacity() * 2);
        buffer_.reserve(std::max(needed, doubled));
    }
    if (separated) buffer_.push_back('\n');
}

QIMBuilder& QIMBuilder::add_line(std::string_view key, std::string_view value) {
    begin_item(total_size({key.size(), 3, value.size()}));
    buffer_.append(key).append(" = ").append(value);
    return *this;
}

QIMBuilder& QIMBuilder::comment(std::string_view text) {
    begin_item(total_size({2, text.size()}));
    buffer_.append("# ").append(text);
    return *this;
}

QIMBuilder& QIMBuilder::import_(std::string_view path) {
    constexpr std::string_view prefix = "@import ";
    begin_item(total_size({prefix.size(), path.size()}));
    buffer_.append(prefix).append(path);
    return *this;
}

QIMBuilder& QIMBuilder::type_alias(std::string_view alias, std::string_view type_name) {
    constexpr std::string_view prefix = "@type ";
    begin_item(total_size({prefix.size(), alias.size(), 3, type_name.size()}));
    buffer_.append(prefix).append(alias).append(" = ").append(type_name);
    return *this;
}

QIMBuilder& QIMBuilder::derive(std::string_view path, std::span<const std::string_view> schemas) {
    constexpr std::string_view prefix = "@derive ";
    std::size_t size = total_size({prefix.size(), path.size()});
    for (std::string_view schema_name : schemas) size = total_size({size, 2, schema_name.size()});
    begin_item(size);
    buffer_.append(prefix).append(path);
    for (std::string_view schema_name : schemas) buffer_.append("::").append(schema_name);
    return *this;
}

QIMBuilder& QIMBuilder::schema(std::string_view name, std::span<const SchemaField> fields) {
    constexpr std::string_view prefix = "@schema ";
    begin_item(total_size({prefix.size(), name.size(), 3, fields_size(fields, kFieldSeparator.size()), 2}));
    buffer_.append(prefix).append(name).append(" { ");
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) buffer_.append(kFieldSeparator);
        fields[i].to_qiml_writer(buffer_);
    }
    buffer_.append(" }");
    return *this;
}

QIMBuilder& QIMBuilder::schema_multiline(std::string_view name, std::span<const SchemaField> fields) {
    constexpr std::string_view prefix = "@schema ";
    begin_item(total_size({prefix.size(), name.size(), 2, fields_size(fields, kFieldIndent.size()), 2}));
    buffer_.append(prefix).append(name).append(" {");
    for (const SchemaField& field : fields) {
        buffer_.append(kFieldIndent);
        field.to_qiml_writer(buffer_);
    }
    buffer_.append("\n}");
    return *this;
}

}  // namespace qiml
