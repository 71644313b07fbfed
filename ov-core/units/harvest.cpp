/*
 * Reads and changes the mines, fields, sacks and player stocks kept in game memory, and answers
 * the same routines by name on register records. A cell number indexes parallel maps whose base
 * addresses are themselves read from memory: terrain words, object codes and amounts. The amount
 * map serves twice, holding sack amounts and, on a mine's two top cells, the miners inside.
 * Several results carry leftover bits in their upper part, as the legacy eax did, so callers must
 * mask them.
 */
#include "units/harvest.hpp"

#include "economy/terrain_mine.hpp"
#include "frame/routine_table.hpp"
#include "state/memory_map.hpp"
#include "state/unit_record.hpp"
#include "units/bags.hpp"
#include "units/cargo.hpp"
#include "units/cell_search.hpp"

namespace ov_core::harvest {

namespace {

namespace mm = memory_map;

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
constexpr u8 kMinerSack = 68;
constexpr u32 kDropRadius = 10;
constexpr u8 kFirstSackCode = 66;  // object codes of the sacks of resources 0 to 2
constexpr u8 kLastSackCode = 68;

constexpr u32 low_half(u32 w) { return w & 0xFFFFu; }

u32 mine_entry(u32 index) { return mm::kMines + kMineEntry * index; }

Result<u16> terrain_word(const MemoriaJogo& m, u16 cell) {
  OV_ASSIGN(const u32 words, m.u32(mm::kTerrainWords));
  return m.u16(words + 2u * cell);
}

// The mine's two top cells count the miners inside, on the sack amount map.
Result<u32> miners(MemoriaJogo& m, u32 cell, int step) {
  OV_ASSIGN(const u16 i, mine_index(m, static_cast<u16>(cell)));
  if (i == kNoMine) return u32{kNoMine};
  OV_ASSIGN(const u16 top, m.u16(mine_entry(i)));
  OV_ASSIGN(const u32 amounts, m.u32(mm::kObjectMap));
  // The count is one byte and wraps, 0 minus 1 being stored as 255, so each leave needs an earlier
  // enter.
  for (const u32 c : {u32{top}, u32{top} + 1u}) {
    OV_ASSIGN(const u8 n, m.u8(amounts + c));
    OV_TRY(m.set_u8(amounts + c, static_cast<u8>(n + step)));
  }
  return amounts;
}

// "MineRecolte" with the edx the caller leaves, whose upper half the last unit's
// answer keeps.
Result<u32> dig(MemoriaJogo& m, u32 cell, u32 edx) {
  OV_ASSIGN(const u16 i, mine_index(m, static_cast<u16>(cell)));
  if (i == kNoMine) return 0u;
  const u32 at = mine_entry(i) + kMineCapacity;
  OV_ASSIGN(const u16 left, m.u16(at));
  // With 2 or more left, one is taken: 2 becomes 1. With 1 or 0 left, the capacity is set to 0 and
  // the top cells turn to spent terrain.
  if (left >= 2) {
    OV_TRY(m.set_u16(at, static_cast<u16>(left - 1)));
    return 1u;
  }
  OV_TRY(m.set_u16(at, 0));
  OV_ASSIGN(const u16 top, m.u16(mine_entry(i)));
  OV_ASSIGN(const u32 words, m.u32(mm::kTerrainWords));
  OV_TRY(m.set_u16(words + 2u * top, kSpentLeft));
  OV_TRY(m.set_u16(words + 2u * static_cast<u16>(top + 1), kSpentRight));
  // The low half is 1 for the last unit and 0 if the mine was already empty. With edx 0x00120000
  // and 1 left, the answer is 0x00120001.
  return (edx & 0xFFFF0000u) | left;
}

// A routine that only changes eax, on a register record.
template <auto F>
Result<Registers> eax_of(MemoriaJogo& m, const Registers& regs) {
  Registers r = regs;
  OV_ASSIGN(r.eax, F(m, regs.eax));
  return r;
}

Result<Registers> dig_registers(MemoriaJogo& m, const Registers& regs) {
  Registers r = regs;
  OV_ASSIGN(r.eax, dig(m, regs.eax, regs.edx));
  return r;
}

Result<u32> mine_at(const MemoriaJogo& m, u32 cell) {
  OV_ASSIGN(const u16 i, mine_index(m, static_cast<u16>(cell)));
  return u32{i};
}

// The small queries answered by name raise esp by 4.
Result<Registers> mine_capacity_registers(MemoriaJogo& m, const Registers& regs) {
  Registers r = regs;
  OV_ASSIGN(r.eax, mine_capacity(m, low_half(r.eax)));
  r.esp += 4;
  return r;
}

Result<Registers> sack_amount_registers(MemoriaJogo& m, const Registers& regs) {
  Registers r = regs;
  OV_ASSIGN(r.eax, sack_amount(m, static_cast<u16>(r.eax)));
  r.esp += 4;
  return r;
}

// The mine, field and stock routines first (they leave esp as it is), then
// the two queries.
constexpr frame::RegisterRow kRows[] = {
    {"MineGetIndice", eax_of<mine_at>},        {"MineSetWork", eax_of<enter_mine>},
    {"MineEndWork", eax_of<leave_mine>},       {"MineRecolte", dig_registers},
    {"MineEstSurTerrain", eax_of<on_mine>},    {"TerrainRecolte", eax_of<harvest_field>},
    {"AjouteMatiere", add_to_stock},           {"MineGetCapacite", mine_capacity_registers},
    {"SacGetCapacite", sack_amount_registers},
};
// Must match the order of kRows: leaf searches just these first rows, so a row inserted among them
// without raising this count would push AjouteMatiere out of its reach.
constexpr std::size_t kLeafRows = 7;

}  // namespace

Result<u32> enter_mine(MemoriaJogo& m, u32 cell) { return miners(m, cell, +1); }
Result<u32> leave_mine(MemoriaJogo& m, u32 cell) { return miners(m, cell, -1); }
Result<u32> dig_mine(MemoriaJogo& m, u32 cell) { return dig(m, cell, 0); }

Result<u32> on_mine(const MemoriaJogo& m, u32 cell) {
  OV_ASSIGN(const u16 word, terrain_word(m, static_cast<u16>(cell)));
  // The terrain word's high byte stays in the answer: 595 is 0x253 and gives 0x201. A cell that is
  // no mine can therefore give a nonzero value too.
  return (u32{word} & 0xFF00u) + ((word == kMineTerrainLeft || word == kMineTerrainRight) ? 1u : 0u);
}

Result<u32> harvest_field(MemoriaJogo& m, u32 cell32) {
  const u16 cell = static_cast<u16>(cell32);
  OV_ASSIGN(const u32 objects, m.u32(mm::kClassMap));
  OV_ASSIGN(const u8 code, m.u8(objects + cell));
  if (code < kFieldFirst || code > kFieldLast) return u32{code};
  // Codes 51 and 52 become 41 and 42, still inside the field range; 29 to 50 become 0, which
  // empties the cell.
  OV_TRY(m.set_u8(objects + cell, code >= kRipeFirst ? static_cast<u8>(code - kRegrowth) : u8{0}));
  return objects + cell;
}

Result<Registers> add_to_stock(MemoriaJogo& m, const Registers& regs) {
  Registers r = regs;
  const u32 resource = r.eax & 0xFFu;
  const u32 player = low_half(r.edx);
  if (player >= kPlayers || resource >= kResources) {
    return unported("AjouteMatiere outside the player stocks", kUnknownEntry);
  }
  // Each player takes 32 bytes and each resource 8 within them, so player 1's resource 2 is at
  // offset 48.
  const u32 offset = 32u * player + 8u * resource;
  const u32 at = mm::kResourceStock + offset;
  OV_ASSIGN(const u16 old, m.u16(at));
  const u16 sum = static_cast<u16>(old + r.ecx);
  // The cap applies to the stored value alone: 9990 plus 20 stores 9999, yet ecx returns 10010.
  OV_TRY(m.set_u16(at, sum >= 10000 ? kStockCap : sum));
  // edx gets the sum before it is cut to 16 bits: 5 plus 0xFFFF leaves 0x10004 here and 4 in ecx.
  // The masked term adds 0, since the check above holds the low half of edx below 4.
  r.edx = old + ((r.edx * 4u) & 0x30000u) + r.ecx;
  r.eax = offset;
  r.ecx = sum;
  return r;
}

Result<u32> mine_capacity(const MemoriaJogo& m, u32 index) {
  OV_ASSIGN(const u16 capacity, terrain_mine::mine_capacity(m, index));
  return u32{capacity};
}

Result<u32> sack_amount(const MemoriaJogo& m, u16 cell) {
  OV_ASSIGN(const u32 objects, m.u32(mm::kClassMap));
  OV_ASSIGN(const u8 code, m.u8(objects + cell));
  if (code < kFirstSackCode || code > kLastSackCode) return u32{0};
  OV_ASSIGN(const u32 amounts, m.u32(mm::kObjectMap));
  OV_ASSIGN(const u8 amount, m.u8(amounts + cell));
  return (amounts & 0xFFFF0000u) + amount;
}

std::span<const frame::RegisterRow> register_routines() { return kRows; }

Result<Registers> leaf(MemoriaJogo& m, std::string_view name, const Registers& regs) {
  const frame::RegisterRow* row = frame::find_row(std::span(kRows).first(kLeafRows), name);
  if (row == nullptr) return unported(kUnknownText, kUnknownEntry);
  return row->routine(m, regs);
}

Result<u16> mine_index(const MemoriaJogo& m, u16 cell) { return terrain_mine::mine_index(m, cell); }

Result<u8> sack_take(MemoriaJogo& m, u16 cell) {
  OV_ASSIGN(const u32 amounts, m.u32(mm::kObjectMap));
  OV_ASSIGN(const u32 objects, m.u32(mm::kClassMap));
  OV_ASSIGN(const u8 n, m.u8(amounts + cell));
  u8 kind = 0;
  if (n > 0) {
    OV_TRY(m.set_u8(amounts + cell, static_cast<u8>(n - 1)));
    // Read before the object is cleared below, or the last sack's kind would be lost.
    OV_ASSIGN(const u8 code, m.u8(objects + cell));
    kind = static_cast<u8>(code - cargo::kFirstSack);
  }
  // Also runs when n was 0, so a call on a cell with no amount clears whatever object code it
  // holds.
  if (n <= 1) OV_TRY(m.set_u8(objects + cell, 0));
  return kind;
}

Result<u16> append(MemoriaJogo& m, u32 bag, u16 resource) {
  return bags::take(m, bag, resource, bags::code::kResource);
}

Result<u16> ground_drop(MemoriaJogo& m, u32 record) {
  OV_ASSIGN(const u16 depot, m.get(record, unit::kDepot));
  OV_ASSIGN(const bool here, cargo::accepts(m, depot, kMinerSack));
  if (here) return depot;
  OV_ASSIGN(u32 found, cell_search::veget(m, depot, kDropRadius, kMinerSack, kMinerSack));
  if (low_half(found) == 0xFFFF) {
    OV_ASSIGN(found, cell_search::veget(m, depot, kDropRadius, 0, 0));
  }
  const u16 cell = static_cast<u16>(found);
  // Stored even when both searches failed; after a success the next call starts from this cell
  // instead of the old depot.
  OV_TRY(m.put(record, unit::kDepot, cell));
  return cell;
}

}  // namespace ov_core::harvest
