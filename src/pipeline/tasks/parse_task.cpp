#include "pipeline/tasks/parse_task.h"

namespace qiml {
namespace {

std::string quoted(std::string_view prefix, const Text& name) {
    std::string out(prefix);
    out += '\'';
    out.append(name.view());
    out += '\'';
    return out;
}

struct Describe {
    std::string operator()(const ParseTask::ResolveModuleReference& t) const {
        return quoted("Resolve module reference ", t.module_name);
    }
    std::string operator()(const ParseTask::ResolveDeriveImport& t) const {
        return quoted("Resolve derive import ", t.derive_path);
    }
    std::string operator()(const ParseTask::ProcessVariable& t) const {
        return quoted("Process variable ", t.variable_name);
    }
    std::string operator()(const ParseTask::ManageScope& t) const {
        return quoted(t.is_entry ? "Enter scope " : "Exit scope ", t.scope);
    }
    std::string operator()(const ParseTask::ExecuteDirective& t) const {
        return quoted("Execute directive ", Text("@" + t.directive_name));
    }
    std::string operator()(const ParseTask::RegisterType& t) const {
        return quoted("Register type ", t.type_name);
    }
    std::string operator()(const ParseTask::RegisterSchema& t) const {
        return quoted("Register schema ", t.schema_name);
    }
};

}  // namespace

std::string ParseTask::description() const { return std::visit(Describe{}, variant_); }

std::size_t ParseTask::line() const {
    return std::visit([](const auto& item) { return item.line; }, variant_);
}

}  // namespace qiml
