// The four colour remap tables the game derives from its palette at start-up:
// lighting, black and white, negative and grey. They are written where the
// game keeps their pointers, so that legacy routines and the renderer find them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "state/memory.hpp"
#include "state/memory_map.hpp"
#include "util/result.hpp"

namespace ov_core::palette_tables {

// --- Legacy data ----------------------------------------------------------------
inline constexpr std::uint32_t kCycleRanges[3] = {memory_map::kPaletteCycleRanges, memory_map::kPaletteCycleRanges + 3,
                                                  memory_map::kPaletteCycleRanges + 6};  // first, last
// Where a lighting factor of 0 is refused.
inline constexpr std::uint32_t kNoLightingTable = 0x45FB46;

// 256 RGB triples of 8-bit components.
using Palette = std::array<std::uint8_t, 768>;
using Table = std::array<std::uint8_t, 256>;

// The colour cycles: palette entries inside an active range animate, so no
// table maps a colour onto them.
struct Cycles {
  std::uint8_t count = 0;
  std::array<std::pair<std::uint8_t, std::uint8_t>, 3> ranges{};  // inclusive (first, last)

  static Result<Cycles> from_memory(const memory::MemoriaJogo& mem);
  // Whether the palette index lies in an active range.
  bool excludes(std::size_t index) const noexcept;
};

// A colour target packed as R | G << 8 | B << 16.
constexpr std::uint32_t pack(std::uint32_t r, std::uint32_t g, std::uint32_t b) noexcept {
  return r | (g << 8) | (b << 16);
}

// Squared distance between palette entry `entry` (r, g, b) and the target.
std::uint32_t distance(const std::uint8_t* entry, std::uint32_t target) noexcept;
// The palette index nearest to the target outside the active cycles; ties keep
// the lowest index, and index 0 is never excluded.
std::uint8_t nearest(const Palette& palette, std::uint32_t target, const Cycles& cycles) noexcept;

// Lighting with factor f; none when the factor is 0.
std::optional<Table> eclairage(const Palette& palette, std::uint32_t factor, const Cycles& cycles);
Table noir_blanc(const Palette& palette, const Cycles& cycles);
Table negatif(const Palette& palette, const Cycles& cycles);
Table gris(const Palette& palette);

// Builds the four tables from the game palette in the image and writes them
// at the addresses their pointers hold.
Status prog_init_tables(memory::MemoriaJogo& mem, std::uint32_t factor);

}  // namespace ov_core::palette_tables
