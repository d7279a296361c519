#pragma once

#include <cstddef>
#include <cstdint>

namespace qiml {

// Counters of a run; every record starts at zero and nothing changes them.
struct ExecutionStats {
    std::size_t total_tasks = 0;
    std::size_t successful_tasks = 0;
    std::size_t failed_tasks = 0;
    std::uint64_t validation_ms = 0;
    std::uint64_t parsing_ms = 0;
    std::uint64_t execution_ms = 0;

    friend bool operator==(const ExecutionStats&, const ExecutionStats&) = default;
};

}  // namespace qiml
