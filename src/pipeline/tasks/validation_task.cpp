#include "pipeline/tasks/validation_task.h"

#include "support/quoted_text.h"

namespace qiml {
namespace {

struct Describe {
    std::string operator()(const ValidationTask::CheckTypeMatch& t) const {
        return quoted_in("Check type match against ", t.type_name);
    }
    std::string operator()(const ValidationTask::VerifySchemaExists& t) const {
        return quoted_in("Verify schema ", t.schema_name, " exists");
    }
    std::string operator()(const ValidationTask::VerifyFileExists& t) const {
        return quoted_in("Verify file ", t.path, " exists");
    }
    std::string operator()(const ValidationTask::ValidateAgainstSchema& t) const {
        return quoted_in("Validate against schema ", t.schema_name);
    }
    std::string operator()(const ValidationTask::CheckSchemaCompleteness& t) const {
        return quoted_in("Check completeness of schema ", t.schema_name);
    }
    std::string operator()(const ValidationTask::CheckNoCircularReference&) const {
        return "Check for circular references";
    }
    std::string operator()(const ValidationTask::CheckDeriveCompleteness& t) const {
        return quoted_in("Check derive completeness for ", t.derive_path);
    }
    std::string operator()(const ValidationTask::ValidateListElements& t) const {
        return quoted_in("Validate list elements are type ", t.element_type);
    }
    std::string operator()(const ValidationTask::ValidateObjectStructure&) const {
        return "Validate inline object structure";
    }
};

}  // namespace

std::string ValidationTask::description() const { return std::visit(Describe{}, variant_); }

std::size_t ValidationTask::line() const {
    return std::visit([](const auto& item) { return item.line; }, variant_);
}

}  // namespace qiml
