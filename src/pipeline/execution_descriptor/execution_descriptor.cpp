#include "pipeline/execution_descriptor/execution_descriptor.h"

#include <iterator>
#include <utility>

#include "support/huge_pages.h"

namespace qiml {
namespace {

// Appends by moving; an empty destination simply takes the source's buffer.
template <class T>
void append_moved(std::vector<T>& to, std::vector<T>&& from) {
    if (to.empty()) {
        to = std::move(from);
        return;
    }
    to.reserve(to.size() + from.size());
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

}  // namespace

ExecutionDescriptor::ExecutionDescriptor(std::vector<AstNode> statements, Text source)
    : parsed_outputs(std::move(statements)), context_(std::move(source)) {
    reserve_large(line_numbers, parsed_outputs.size());
    for (const AstNode& node : parsed_outputs) line_numbers.push_back(node.line());
}

void ExecutionDescriptor::add_parse_tasks(std::vector<ParseTask> tasks) {
    append_moved(parse_tasks, std::move(tasks));
}

void ExecutionDescriptor::add_validation_tasks(std::vector<ValidationTask> tasks) {
    append_moved(validation_tasks, std::move(tasks));
}

void ExecutionDescriptor::add_execution_tasks(std::vector<ExecutionTask> tasks) {
    append_moved(execution_tasks, std::move(tasks));
}

}  // namespace qiml
