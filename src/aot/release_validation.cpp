// The checks a compiled document passes before it is written: no empty key or
// value, and every "$" value names a key of the same file.
#include <string>

#include "aot/soa_builder.h"

namespace qiml::aot {

Status SoaBuilder::run_release_validation() const {
    if (Status types = validate_release_type_checks(); !types.ok()) return types;
    return validate_release_references();
}

Status SoaBuilder::validate_release_type_checks() const {
    for (std::uint32_t node : queue_type_checks) {
        if (node >= key_spans.size() || node >= value_spans.size()) {
            return QimlError(InvalidValue{"span points outside string blob", "valid span range"});
        }
        if (key_spans[node].len == 0 || value_spans[node].len == 0) {
            return QimlError(
                InvalidValue{"empty key/value at node " + std::to_string(node), "non-empty key and value"});
        }
    }
    return {};
}

Status SoaBuilder::validate_release_references() const {
    for (std::uint32_t node : queue_ref_resolve) {
        if (node >= value_spans.size()) {
            return QimlError(InvalidValue{"span points outside string blob", "valid span range"});
        }
        auto value = span_bytes(value_spans[node]);
        if (!value.ok()) return std::move(value).error();
        if (value->empty() || value->front() != '$') continue;
        // Only tested, never resolved: the stored value keeps its "$".
        const std::string_view name = value->substr(1);
        if (!find_symbol(name)) {
            return QimlError(NotFound{std::string(name), "release reference validation"});
        }
    }
    return {};
}

}  // namespace qiml::aot
