#include "builder/schema_field.h"

namespace qiml {

SchemaField SchemaField::required(std::string_view name, std::string_view type_name) {
    return SchemaField{Text(name), Text(type_name), false};
}

SchemaField SchemaField::optional(std::string_view name, std::string_view type_name) {
    return SchemaField{Text(name), Text(type_name), true};
}

void SchemaField::to_qiml_writer(std::string& out) const {
    out.append(name.view());
    if (is_optional) out.push_back('*');
    out.append(": ");
    out.append(type_name.view());
}

std::string SchemaField::to_qiml() const {
    std::string text;
    text.reserve(qiml_size());
    to_qiml_writer(text);
    return text;
}

}  // namespace qiml
