#include "pipeline/tasks/parse_task.h"

#include "support/quoted_text.h"

namespace qiml {
namespace {

struct Describe {
    std::string operator()(const ParseTask::ResolveModuleReference& t) const {
        return quoted_in("Resolve module reference ", t.module_name);
    }
    std::string operator()(const ParseTask::ResolveDeriveImport& t) const {
        return quoted_in("Resolve derive import ", t.derive_path);
    }
    std::string operator()(const ParseTask::ProcessVariable& t) const {
        return quoted_in("Process variable ", t.variable_name);
    }
    std::string operator()(const ParseTask::ManageScope& t) const {
        return quoted_in(t.is_entry ? "Enter scope " : "Exit scope ", t.scope);
    }
    std::string operator()(const ParseTask::ExecuteDirective& t) const {
        return quoted_in("Execute directive ", "@" + t.directive_name);
    }
    std::string operator()(const ParseTask::RegisterType& t) const {
        return quoted_in("Register type ", t.type_name);
    }
    std::string operator()(const ParseTask::RegisterSchema& t) const {
        return quoted_in("Register schema ", t.schema_name);
    }
};

}  // namespace

std::string ParseTask::description() const { return std::visit(Describe{}, variant_); }

std::size_t ParseTask::line() const {
    return std::visit([](const auto& item) { return item.line; }, variant_);
}

}  // namespace qiml
