// Heap allocations counted across the whole benchmark binary: the global
// operator new of ov_bench adds one to a relaxed atomic counter
// (alloc_counter_bench.cpp), so a benchmark can report allocations per
// iteration at the cost of one uncontended increment per allocation.
#pragma once

#include <cstdint>

namespace ov_bench {

// Allocations made by every thread since the program started.
std::uint64_t allocations() noexcept;

}  // namespace ov_bench
