// The counting operator new and delete of this test binary, and checks that
// they see every form of allocation the engine's containers use.
#include "alloc/alloc_counter.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace alloc_counter_test {
namespace {

// The counters are per thread, so they need no locking, and a block freed on another thread is
// counted there. They start as constant zeros, so allocations made before main can already use
// them.
thread_local std::uint64_t t_allocations = 0;
thread_local std::uint64_t t_frees = 0;
thread_local std::uint64_t t_bytes = 0;

// The request is counted before malloc runs, so one that fails still counts. A size of 0 adds
// nothing to the bytes but asks malloc for 1, because malloc(0) may return null, which the
// throwing forms would take for a failure.
void* counted(std::size_t size) noexcept {
  ++t_allocations;
  t_bytes += size;
  return std::malloc(size == 0 ? 1 : size);
}

void* counted_aligned(std::size_t size, std::align_val_t align) noexcept {
  ++t_allocations;
  t_bytes += size;
  const auto a = static_cast<std::size_t>(align);
  void* p = nullptr;
  // posix_memalign accepts only alignments that are a power of two and a multiple of the pointer
  // size, so with 8-byte pointers a request for 4 is raised to 8.
  if (posix_memalign(&p, a < sizeof(void*) ? sizeof(void*) : a, size == 0 ? 1 : size) != 0) return nullptr;
  return p;
}

// The throwing forms of operator new may not return null, so failure becomes bad_alloc here, while
// the nothrow forms call counted directly and pass the null on.
void* counted_or_throw(std::size_t size) {
  void* p = counted(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void* counted_aligned_or_throw(std::size_t size, std::align_val_t align) {
  void* p = counted_aligned(size, align);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

// Deleting null is legal and releases nothing, so it is not counted. One function serves aligned
// and plain blocks, since memory from posix_memalign is also given back with free.
void release(void* p) noexcept {
  if (p == nullptr) return;
  ++t_frees;
  std::free(p);
}

}  // namespace
}  // namespace alloc_counter_test

namespace ov_test::alloc {
std::uint64_t allocations() noexcept { return alloc_counter_test::t_allocations; }
std::uint64_t frees() noexcept { return alloc_counter_test::t_frees; }
std::uint64_t allocated_bytes() noexcept { return alloc_counter_test::t_bytes; }
}  // namespace ov_test::alloc

// --- Replacements of the global allocation functions ------------------------------
// NOLINTBEGIN(misc-new-delete-overloads,cert-dcl54-cpp,hicpp-new-delete-operators)
void* operator new(std::size_t size) { return alloc_counter_test::counted_or_throw(size); }
// Array forms go straight to the counting function and not through the single-object form, so each
// request counts once.
void* operator new[](std::size_t size) { return alloc_counter_test::counted_or_throw(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return alloc_counter_test::counted(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return alloc_counter_test::counted(size); }
void* operator new(std::size_t size, std::align_val_t align) {
  return alloc_counter_test::counted_aligned_or_throw(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align) {
  return alloc_counter_test::counted_aligned_or_throw(size, align);
}
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return alloc_counter_test::counted_aligned(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return alloc_counter_test::counted_aligned(size, align);
}

// Every form of delete ends in release; the size and alignment arguments are dropped because free
// needs neither.
void operator delete(void* p) noexcept { alloc_counter_test::release(p); }
void operator delete[](void* p) noexcept { alloc_counter_test::release(p); }
void operator delete(void* p, std::size_t) noexcept { alloc_counter_test::release(p); }
void operator delete[](void* p, std::size_t) noexcept { alloc_counter_test::release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { alloc_counter_test::release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { alloc_counter_test::release(p); }
void operator delete(void* p, std::align_val_t) noexcept { alloc_counter_test::release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { alloc_counter_test::release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { alloc_counter_test::release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { alloc_counter_test::release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { alloc_counter_test::release(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { alloc_counter_test::release(p); }
// NOLINTEND(misc-new-delete-overloads,cert-dcl54-cpp,hicpp-new-delete-operators)

namespace alloc_counter_test {
namespace {

using ov_test::alloc::Counter;

// An alignment of 64 is above the usual default for new, commonly 16, so the compiler picks the
// align_val_t overloads for this type.
struct alignas(64) Wide {
  char bytes[64];
};

// Keeps the optimiser from pairing a new with its delete and dropping both.
void* volatile g_seen = nullptr;
template <class T>
T* seen(T* p) {
  g_seen = p;
  return p;
}

// Each form of allocation counts once, and so does its free.
TEST(AllocCounter, CountsEveryFormOfNewAndDelete) {
  // Counter follows allocations and bytes but not frees, so the starting point for frees is taken
  // by hand.
  const std::uint64_t frees_before = ov_test::alloc::frees();
  const Counter c;
  delete seen(new int(1));
  delete[] seen(new int[3]);
  delete seen(new (std::nothrow) int(2));
  delete[] seen(new (std::nothrow) int[2]);
  delete seen(new Wide());
  delete[] seen(new Wide[2]);
  delete seen(new (std::nothrow) Wide());
  auto owned = std::make_unique<std::string>(64, 'x');  // the object and the text's buffer
  seen(owned->data());
  // The string must be destroyed before the checks, or its object and buffer would be missing from
  // the frees.
  owned.reset();
  // Seven new expressions plus the two allocations of the 64-character string, too long for the
  // usual in-object buffer, make 9.
  EXPECT_EQ(c.count(), 9u);
  EXPECT_EQ(ov_test::alloc::frees() - frees_before, 9u);
}

TEST(AllocCounter, CountsContainerGrowthAndNotReuse) {
  std::vector<int> v;
  const Counter growth;
  v.reserve(100);
  for (int i = 0; i < 100; ++i) v.push_back(i);
  seen(v.data());
  EXPECT_EQ(growth.count(), 1u);
  // The allocator may be asked for more than reserve was given, so the bytes have only a lower
  // bound, 400 with 4-byte integers.
  EXPECT_GE(growth.bytes(), 100 * sizeof(int));

  // A fresh counter leaves out the allocation made by reserve. Clearing a vector keeps its
  // capacity, so the next 100 elements fit in the same buffer.
  const Counter reuse;
  v.clear();
  for (int i = 0; i < 100; ++i) v.push_back(i);
  seen(v.data());
  EXPECT_EQ(reuse.count(), 0u);
}

}  // namespace
}  // namespace alloc_counter_test
