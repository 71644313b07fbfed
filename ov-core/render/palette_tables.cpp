/*
 * Builds four 256-entry tables that replace one palette index by another, and stores them in the
 * memory image. Three of them compute a target colour per entry and search the palette for the
 * closest usable match, skipping animated entries; the grey one is plain arithmetic. The palette
 * and the cycle ranges are read from the image first, because the searches depend on both.
 */
#include "render/palette_tables.hpp"
#include "state/memory_map.hpp"

#include <algorithm>

namespace ov_core::palette_tables {

Result<Cycles> Cycles::from_memory(const memory::MemoriaJogo& mem) {
  Cycles c;
  OV_ASSIGN(c.count, mem.u8(memory_map::kCycleCount));
  // All three ranges are read whatever the count says; excludes() applies the count, capped at
  // three.
  for (std::size_t k = 0; k < c.ranges.size(); ++k) {
    OV_ASSIGN(c.ranges[k].first, mem.u8(kCycleRanges[k]));
    OV_ASSIGN(c.ranges[k].second, mem.u8(kCycleRanges[k] + 1));
  }
  return c;
}

bool Cycles::excludes(std::size_t index) const noexcept {
  const std::size_t active = std::min<std::size_t>(count, ranges.size());
  for (std::size_t k = 0; k < active; ++k) {
    if (index >= ranges[k].first && index <= ranges[k].second) return true;
  }
  return false;
}

std::uint32_t distance(const std::uint8_t* entry, std::uint32_t target) noexcept {
  std::uint32_t sum = 0;
  for (std::uint32_t c = 0; c < 3; ++c) {
    // Byte c of the target pairs with component c of the entry, so red sits in the low byte. The
    // sum peaks at 3 * 255 * 255 = 195075.
    const std::int32_t d = static_cast<std::int32_t>(entry[c]) - static_cast<std::int32_t>((target >> (8 * c)) & 0xFF);
    sum += static_cast<std::uint32_t>(d * d);
  }
  return sum;
}

std::uint8_t nearest(const Palette& palette, std::uint32_t target, const Cycles& cycles) noexcept {
  std::size_t best = 0;
  std::uint32_t best_distance = distance(palette.data(), target);
  for (std::size_t i = 1; i < 256; ++i) {
    const std::uint32_t d = distance(palette.data() + 3 * i, target);
    // The strict comparison keeps the earlier index on a tie. Entry 0 is the starting best without
    // a cycle check, so there is a result even if every other entry is excluded.
    if (d < best_distance && !cycles.excludes(i)) {
      best = i;
      best_distance = d;
    }
  }
  return static_cast<std::uint8_t>(best);
}

std::optional<Table> eclairage(const Palette& palette, std::uint32_t factor, const Cycles& cycles) {
  if (factor == 0) return std::nullopt;
  const auto light = [factor](std::uint32_t v) -> std::uint32_t {
    // Components whose quotient would be 0 become 30 instead. With factor 150, 1 gives 30, 2 gives
    // 1 and 100 gives 66; with factor 50, 200 gives 400, capped to 255.
    if (std::uint64_t{v} * 100 < factor) return 30;
    return std::min<std::uint32_t>(v * 100 / factor, 255);
  };
  Table t{};
  for (std::size_t i = 0; i < 256; ++i) {
    const std::uint8_t* e = palette.data() + 3 * i;
    t[i] = nearest(palette, pack(light(e[0]), light(e[1]), light(e[2])), cycles);
  }
  return t;
}

Table noir_blanc(const Palette& palette, const Cycles& cycles) {
  Table t{};
  for (std::size_t i = 0; i < 256; ++i) {
    const std::uint8_t* e = palette.data() + 3 * i;
    // The darkest component sets the grey level: (200, 120, 40) looks for (40, 40, 40).
    const std::uint32_t m = std::min({e[0], e[1], e[2]});
    t[i] = nearest(palette, pack(m, m, m), cycles);
  }
  return t;
}

Table negatif(const Palette& palette, const Cycles& cycles) {
  Table t{};
  // The mask keeps the unsigned wrap inside one byte, so pack() cannot spill into the next
  // component: 10 gives 53, 64 gives 255.
  const auto invert = [](std::uint32_t v) -> std::uint32_t { return (63u - v) & 0xFFu; };
  for (std::size_t i = 0; i < 256; ++i) {
    const std::uint8_t* e = palette.data() + 3 * i;
    t[i] = nearest(palette, pack(invert(e[0]), invert(e[1]), invert(e[2])), cycles);
  }
  return t;
}

Table gris(const Palette& palette) {
  Table t{};
  for (std::size_t i = 0; i < 256; ++i) {
    const std::uint8_t* e = palette.data() + 3 * i;
    // Yields an index directly, from 47 for black down to 16 for white (765 / 24 = 31), so
    // brighter entries get lower indices.
    t[i] = static_cast<std::uint8_t>(47u - (std::uint32_t{e[0]} + e[1] + e[2]) / 24u);
  }
  return t;
}

namespace {

Status write_table(memory::MemoriaJogo& mem, std::uint32_t pointer, const Table& table) {
  // The argument is the address of a pointer, not of the table itself.
  OV_ASSIGN(const std::uint32_t at, mem.u32(pointer));
  return mem.write(at, table);
}

}  // namespace

Status prog_init_tables(memory::MemoriaJogo& mem, std::uint32_t factor) {
  // The game palette.
  OV_ASSIGN(const std::uint32_t at, mem.u32(memory_map::kGamePalette));
  OV_ASSIGN(const ByteView bytes, mem.read(at, 768));
  Palette palette{};
  std::copy(bytes.begin(), bytes.end(), palette.begin());
  // The cycles.
  OV_ASSIGN(const Cycles cycles, Cycles::from_memory(mem));
  // Lighting, black and white, negative, grey.
  const std::optional<Table> lighting = eclairage(palette, factor, cycles);
  // A zero factor stops here, before any table is written.
  if (!lighting) return fail(EngineError::incomplete_field(kNoLightingTable));
  OV_TRY(write_table(mem, memory_map::kLightingTable, *lighting));
  OV_TRY(write_table(mem, memory_map::kBlackWhiteTable, noir_blanc(palette, cycles)));
  OV_TRY(write_table(mem, memory_map::kNegativeTable, negatif(palette, cycles)));
  return write_table(mem, memory_map::kGreyTable, gris(palette));
}

}  // namespace ov_core::palette_tables
