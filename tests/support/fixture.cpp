/*
 * Builds the small synthetic memory images that tests run engine routines on, and cuts or rejoins
 * their regions. player_image() declares each region before writing the pointers and records
 * inside it; set_selection() and set_unit() then fill in an image made that way, so they come
 * after it. All state lives in the image that is passed by reference. A failed declaration or
 * write prints a message to stderr and aborts, so no test goes on with a half-built image.
 */
#include "support/fixture.hpp"

#include "state/memory_map.hpp"
#include "state/unit_record.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace ov_test {

Bytes filled(std::size_t size, u8 fill) { return Bytes(size, fill); }

ov_core::memory::MemoriaJogo image_with(std::initializer_list<std::pair<u32, std::size_t>> regions) {
  ov_core::memory::MemoriaJogo image;
  for (const auto& [base, size] : regions) {
    auto r = image.declare(base, filled(size));
    if (!r) {
      std::fprintf(stderr, "fixture: %s\n", r.error().display().c_str());
      std::abort();
    }
  }
  return image;
}

namespace {

// Being noreturn, it lets the callers dereference their optional base and results straight after
// the check.
[[noreturn]] void fixture_fault(const char* what, u32 address) {
  std::fprintf(stderr, "fixture: %s at 0x%X\n", what, static_cast<unsigned>(address));
  std::abort();
}

}  // namespace

void split_region(ov_core::memory::MemoriaJogo& image, u32 address) {
  std::optional<u32> base;
  // The region must start strictly below the address, so both halves get at least one byte. The
  // base is copied out and the region removed only after the walk over the blocks has ended.
  for (const auto& [b, bytes] : image.blocks()) {
    if (b < address && address - b < bytes.size()) base = b;
  }
  if (!base) fixture_fault("no region to split", address);
  auto bytes = image.remove(*base);
  if (!bytes) fixture_fault("split", address);
  // Offset of the cut: a region of 0x100 bytes at 0x1000 split at 0x1040 gives 0x40 bytes at
  // 0x1000 and 0xC0 bytes at 0x1040.
  const auto at = static_cast<std::ptrdiff_t>(address - *base);
  if (!image.declare(*base, Bytes(bytes->begin(), bytes->begin() + at)) ||
      !image.declare(address, Bytes(bytes->begin() + at, bytes->end()))) {
    fixture_fault("split", address);
  }
}

void join_regions(ov_core::memory::MemoriaJogo& image, u32 address) {
  std::optional<u32> base;
  for (const auto& [b, bytes] : image.blocks()) {
    // The test is <= here, unlike in split_region: after a split the address lies one past the end
    // of the low half, so address - b equals its size.
    if (b < address && address - b <= bytes.size()) base = b;
  }
  if (!base) fixture_fault("no region to join", address);
  auto low = image.remove(*base);
  auto high = image.remove(address);
  if (!low || !high) fixture_fault("join", address);
  low->insert(low->end(), high->begin(), high->end());
  if (!image.declare(*base, std::move(*low))) fixture_fault("join", address);
}

}  // namespace ov_test

namespace ov_test {

namespace {
void must(const ov_core::Status& status, const char* what) {
  if (!status) {
    std::fprintf(stderr, "fixture %s: %s\n", what, status.error().display().c_str());
    std::abort();
  }
}
}  // namespace

ov_core::memory::MemoriaJogo player_image(std::size_t units) {
  using namespace ov_core::player;
  ov_core::memory::MemoriaJogo image;
  must(image.declare(ov_core::memory_map::kOrderSlots, filled(4 * (kMaxOrderPlayer + 1))), "order slot table");
  for (u32 p = 0; p <= kMaxOrderPlayer; ++p)
    must(image.set_u32(ov_core::memory_map::kOrderSlots + 4 * p, kFixtureOrderSlots + 16 * p), "slot");
  must(image.declare(kFixtureOrderSlots, filled(16 * (kMaxOrderPlayer + 1))), "order slots");
  must(image.declare(ov_core::memory_map::kSelectionLists, filled(kSelectionStride * kFixturePlayers)),
       "selection lists");
  must(image.declare(ov_core::memory_map::kSelectedStructures, filled(2 * kFixturePlayers, 0xFF)),
       "selected structures");
  must(image.declare(ov_core::memory_map::kUnitTablePtr, filled(4)), "unit table");
  must(image.set_u32(ov_core::memory_map::kUnitTablePtr, kFixtureUnits), "unit table");
  // At least one record is declared, so that asking for 0 units still leaves a region behind the
  // unit table pointer.
  must(image.declare(kFixtureUnits, filled(ov_core::unit::kSize * std::max<std::size_t>(units, 1))), "unit records");
  must(image.declare(ov_core::memory_map::kFrameCounter, filled(4)), "frame counter");
  must(image.declare(ov_core::memory_map::kTextTablePointer, filled(8)), "text pointer and mouse words");
  return image;
}

// Writes the count word, then the entries from +2 on; three units land at +2, +4 and +6. Entries
// beyond the new count keep their old values. The player must be below kFixturePlayers and the
// list must fit in kSelectionStride.
void set_selection(ov_core::memory::MemoriaJogo& image, u32 player, std::initializer_list<u16> units) {
  const u32 base = ov_core::memory_map::kSelectionLists + ov_core::player::kSelectionStride * player;
  must(image.set_u16(base, static_cast<u16>(units.size())), "selection count");
  u32 at = base + 2;
  for (u16 unit : units) {
    must(image.set_u16(at, unit), "selection entry");
    at += 2;
  }
}

void set_unit(ov_core::memory::MemoriaJogo& image, u16 unit, u8 owner, u8 type, u8 state) {
  const u32 record = kFixtureUnits + ov_core::unit::kSize * unit;
  must(image.set_u8(record, owner), "unit owner");
  must(image.set_u8(record + ov_core::unit::kType.offset, type), "unit type");
  must(image.set_u8(record + ov_core::unit::kState.offset, state), "unit state");
}

}  // namespace ov_test
