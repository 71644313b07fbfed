// Counts the heap allocations made on the calling thread: the test binary of
// this folder replaces the global operator new and delete with versions that
// count (alloc_counter_test.cpp), so a test can check that a loop of engine
// work allocates nothing once warmed up.
#pragma once

#include <cstdint>

namespace ov_test::alloc {

// Allocations (every operator new, array and aligned forms included) and
// frees made on this thread since it started.
std::uint64_t allocations() noexcept;
std::uint64_t frees() noexcept;
// Bytes asked for by those allocations.
std::uint64_t allocated_bytes() noexcept;

// The allocations made on this thread since the counter was built.
class Counter {
 public:
  Counter() noexcept : allocs_(allocations()), bytes_(allocated_bytes()) {}
  std::uint64_t count() const noexcept { return allocations() - allocs_; }
  std::uint64_t bytes() const noexcept { return allocated_bytes() - bytes_; }

 private:
  std::uint64_t allocs_;
  std::uint64_t bytes_;
};

}  // namespace ov_test::alloc
