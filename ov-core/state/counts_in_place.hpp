// Counters added to in place, a stretch of the globals logged once for a
// step's transaction: the unit and structure loops count what they step this
// way.
#pragma once

#include <cstdint>

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::memory {

// Counters of width T (u16 or u32) in the stretch of `size` bytes from
// `first`, added to in place while the image's layout stands: the loop
// logs the stretch once for the step's transaction, so a write inside it
// takes no entry of its own and a change in place is what a logged write
// would do. When the stretch does not lie in one region the counters are
// added to through the image.
template <class T>
class CountsInPlace {
  static_assert(sizeof(T) == 2 || sizeof(T) == 4);

 public:
  CountsInPlace(MemoriaJogo& mem, u32 first, u32 size) : mem_(mem), first_(first), size_(size) {}
  // Adds one to the counter at `address`, inside the stretch.
  Status add(u32 address) {
    if (mem_.layout_stamp() != stamp_) take();
    if (bytes_ == nullptr) return add_through(address);
    u8* at = bytes_ + (address - first_);
    if constexpr (sizeof(T) == 2) {
      le::put_u16(at, static_cast<u16>(le::u16_at(at) + 1u));
    } else {
      le::put_u32(at, le::u32_at(at) + 1u);
    }
    return {};
  }

 private:
  void take() {
    stamp_ = mem_.layout_stamp();
    bytes_ = mem_.unlogged(first_, size_);
  }
  // One added to the counter through the image's read and write.
  Status add_through(u32 address) {
    if constexpr (sizeof(T) == 2) {
      OV_ASSIGN(const u16 v, mem_.u16(address));
      return mem_.set_u16(address, static_cast<u16>(v + 1u));
    } else {
      OV_ASSIGN(const u32 v, mem_.u32(address));
      return mem_.set_u32(address, v + 1u);
    }
  }
  MemoriaJogo& mem_;
  u32 first_;
  u32 size_;
  u64 stamp_ = 0;
  u8* bytes_ = nullptr;
};

}  // namespace ov_core::memory
