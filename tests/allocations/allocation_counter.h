#pragma once

#include <cstddef>

// Counts the heap allocations made on the calling thread while a piece of
// code runs. This binary replaces the global operator new to do so
// (allocation_counter.cpp), which is why these tests live apart.
namespace qiml::allocation_counter {

void start();
std::size_t stop();  // the allocations since start()

template <class F>
std::size_t allocations_during(F&& f) {
    start();
    f();
    return stop();
}

}  // namespace qiml::allocation_counter
