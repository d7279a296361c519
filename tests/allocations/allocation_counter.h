#pragma once

#include <cstddef>

namespace qiml::testing_allocations {

// Global allocations made on this thread while `f` runs. The binary's global
// operator new (allocation_counter.cpp) counts them.
void start_counting();
std::size_t stop_counting();

template <class F>
std::size_t allocations_during(F&& f) {
    start_counting();
    f();
    return stop_counting();
}

}  // namespace qiml::testing_allocations
