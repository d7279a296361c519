#pragma once

#include <variant>

namespace qiml {

// The typed queries shared by the library's variant-holding records. A record
// derives from VariantAccess<Record> and offers `variant()`; the queries are
// instantiated only when used, when the record is complete.
template <class Record>
class VariantAccess {
public:
    template <class V>
    const V* get_if() const {
        return std::get_if<V>(&record().variant());
    }
    template <class V>
    bool is() const {
        return std::holds_alternative<V>(record().variant());
    }

    // Lets records default their own comparison; the base holds nothing.
    friend constexpr bool operator==(const VariantAccess&, const VariantAccess&) { return true; }

private:
    const Record& record() const { return static_cast<const Record&>(*this); }
};

}  // namespace qiml
