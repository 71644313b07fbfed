#include "units/harvest.hpp"

#include "frame/routine_table.hpp"
#include "state/memory_map.hpp"
#include "units/bags.hpp"
#include "units/cargo.hpp"
#include "units/cell_search.hpp"

namespace ov_core::harvest {

namespace {

namespace mm = memory_map;

constexpr u32 kMines = 20;
constexpr u32 kMineEntry = 4;
constexpr u32 kMineCapacity = 2;  // u16 after the u16 cell
constexpr u16 kMineTerrainLeft = 595;
constexpr u16 kMineTerrainRight = 596;
constexpr u16 kSpentLeft = 475;  // an exhausted mine's two top cells
constexpr u16 kSpentRight = 476;
constexpr u8 kFieldFirst = 29;
constexpr u8 kFieldLast = 52;
constexpr u8 kRipeFirst = 51;  // ripe fields grow back ten codes lower
constexpr u8 kRegrowth = 10;
constexpr u32 kPlayers = 4;
constexpr u32 kResources = 4;
constexpr u32 kDepot = 128;  // u16 of the unit record
constexpr u8 kMinerSack = 68;
constexpr u32 kDropRadius = 10;

constexpr u32 low_half(u32 w) { return w & 0xFFFFu; }

u32 mine_entry(u32 index) { return mm::kMines + kMineEntry * index; }

Result<u16> terrain_word(const MemoriaJogo& m, u16 cell) {
  OV_ASSIGN(const u32 words, m.u32(mm::kTerrainWords));
  return m.u16(words + 2u * cell);
}

// The mine's two top cells count the miners inside, on the sack amount map.
Result<Registers> miners(MemoriaJogo& m, Registers r, int step) {
  OV_ASSIGN(const u16 i, mine_index(m, static_cast<u16>(r.eax)));
  if (i == kNoMine) {
    r.eax = kNoMine;
    return r;
  }
  OV_ASSIGN(const u16 top, m.u16(mine_entry(i)));
  OV_ASSIGN(const u32 amounts, m.u32(mm::kObjectMap));
  for (const u32 c : {u32{top}, u32{top} + 1u}) {
    OV_ASSIGN(const u8 n, m.u8(amounts + c));
    OV_TRY(m.set_u8(amounts + c, static_cast<u8>(n + step)));
  }
  r.eax = amounts;
  return r;
}

// "MineRecolte": one unit out of the mine; the last one leaves spent terrain.
Result<Registers> dig(MemoriaJogo& m, Registers r) {
  OV_ASSIGN(const u16 i, mine_index(m, static_cast<u16>(r.eax)));
  if (i == kNoMine) {
    r.eax = 0;
    return r;
  }
  const u32 at = mine_entry(i) + kMineCapacity;
  OV_ASSIGN(const u16 left, m.u16(at));
  if (left >= 2) {
    OV_TRY(m.set_u16(at, static_cast<u16>(left - 1)));
    r.eax = 1;
    return r;
  }
  OV_TRY(m.set_u16(at, 0));
  OV_ASSIGN(const u16 top, m.u16(mine_entry(i)));
  OV_ASSIGN(const u32 words, m.u32(mm::kTerrainWords));
  OV_TRY(m.set_u16(words + 2u * top, kSpentLeft));
  OV_TRY(m.set_u16(words + 2u * static_cast<u16>(top + 1), kSpentRight));
  r.eax = (r.edx & 0xFFFF0000u) | left;
  return r;
}

Result<Registers> on_mine(MemoriaJogo& m, Registers r) {
  OV_ASSIGN(const u16 word, terrain_word(m, static_cast<u16>(r.eax)));
  r.eax = (u32{word} & 0xFF00u) + ((word == kMineTerrainLeft || word == kMineTerrainRight) ? 1u : 0u);
  return r;
}

// "TerrainRecolte": a ripe field grows back, any other field is used up.
Result<Registers> harvest(MemoriaJogo& m, Registers r) {
  const u16 cell = static_cast<u16>(r.eax);
  OV_ASSIGN(const u32 objects, m.u32(mm::kClassMap));
  OV_ASSIGN(const u8 code, m.u8(objects + cell));
  if (code < kFieldFirst || code > kFieldLast) {
    r.eax = code;
    return r;
  }
  OV_TRY(m.set_u8(objects + cell, code >= kRipeFirst ? static_cast<u8>(code - kRegrowth) : u8{0}));
  r.eax = objects + cell;
  return r;
}

// "AjouteMatiere": the player's stock of a resource raised, at most 9999. The
// sum is taken on 16 bits as the legacy routine does, so an amount of
// 0xFFFF takes one away.
Result<Registers> credit(MemoriaJogo& m, Registers r) {
  const u32 resource = r.eax & 0xFFu;
  const u32 player = low_half(r.edx);
  if (player >= kPlayers || resource >= kResources) {
    return unported("AjouteMatiere outside the player stocks", kUnknownEntry);
  }
  const u32 offset = 32u * player + 8u * resource;
  const u32 at = mm::kResourceStock + offset;
  OV_ASSIGN(const u16 old, m.u16(at));
  const u16 sum = static_cast<u16>(old + r.ecx);
  OV_TRY(m.set_u16(at, sum >= 10000 ? kStockCap : sum));
  r.edx = old + ((r.edx * 4u) & 0x30000u) + r.ecx;
  r.eax = offset;
  r.ecx = sum;
  return r;
}

Result<Registers> mine_at(MemoriaJogo& m, Registers r) {
  OV_ASSIGN(const u16 i, mine_index(m, static_cast<u16>(r.eax)));
  r.eax = i;
  return r;
}

Result<Registers> set_work(MemoriaJogo& m, Registers r) { return miners(m, r, +1); }

}  // namespace

Result<Registers> end_work(MemoriaJogo& m, Registers r) { return miners(m, r, -1); }

namespace {

using Body = Result<Registers> (*)(MemoriaJogo&, Registers);

struct Name {
  std::string_view text;
  Body body;
};

constexpr Name kNames[] = {
    {"MineGetIndice", mine_at},     {"MineSetWork", set_work},   {"MineEndWork", end_work}, {"MineRecolte", dig},
    {"MineEstSurTerrain", on_mine}, {"TerrainRecolte", harvest}, {"AjouteMatiere", credit},
};

}  // namespace

Result<Registers> leaf(MemoriaJogo& m, std::string_view name, Registers r) {
  for (const Name& n : kNames) {
    if (frame::same_name(n.text, name)) return n.body(m, r);
  }
  return unported(kUnknownText, kUnknownEntry);
}

Result<u32> mine_call(MemoriaJogo& m, std::string_view name, u32 value) {
  Registers r;
  r.eax = value;
  OV_ASSIGN(const Registers out, leaf(m, name, r));
  return out.eax;
}

Result<u16> mine_index(const MemoriaJogo& m, u16 cell) {
  for (u32 i = 0; i < kMines; ++i) {
    OV_ASSIGN(const u16 top, m.u16(mine_entry(i)));
    if (top == 0) continue;
    const u32 c = top;
    if (cell == c || cell == c + 1 || cell == c + 256 || cell == c + 257) return static_cast<u16>(i);
  }
  return kNoMine;
}

Result<u8> sack_take(MemoriaJogo& m, u16 cell) {
  OV_ASSIGN(const u32 amounts, m.u32(mm::kObjectMap));
  OV_ASSIGN(const u32 objects, m.u32(mm::kClassMap));
  OV_ASSIGN(const u8 n, m.u8(amounts + cell));
  u8 kind = 0;
  if (n > 0) {
    OV_TRY(m.set_u8(amounts + cell, static_cast<u8>(n - 1)));
    OV_ASSIGN(const u8 code, m.u8(objects + cell));
    kind = static_cast<u8>(code - cargo::kFirstSack);
  }
  if (n <= 1) OV_TRY(m.set_u8(objects + cell, 0));
  return kind;
}

Result<u16> append(MemoriaJogo& m, u32 bag, u16 resource) {
  return bags::take(m, bag, resource, bags::code::kResource);
}

Result<u16> ground_drop(MemoriaJogo& m, u32 record) {
  OV_ASSIGN(const u16 depot, m.u16(record + kDepot));
  OV_ASSIGN(const bool here, cargo::accepts(m, depot, kMinerSack));
  if (here) return depot;
  OV_ASSIGN(u32 found, cell_search::veget(m, depot, kDropRadius, kMinerSack, kMinerSack));
  if (low_half(found) == 0xFFFF) {
    OV_ASSIGN(found, cell_search::veget(m, depot, kDropRadius, 0, 0));
  }
  const u16 cell = static_cast<u16>(found);
  OV_TRY(m.set_u16(record + kDepot, cell));
  return cell;
}

}  // namespace ov_core::harvest
