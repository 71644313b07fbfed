// The simulation steps of the economy: wind, the growth and spreading of crop
// fields, research and the production of units in structures.
#include <bit>

#include "economy/economy_routines.hpp"
#include "research/research_items.hpp"
#include "services/core_routines.hpp"
#include "state/memory_map.hpp"
#include "structures/support_structures.hpp"
#include "units/recruitment.hpp"
#include "util/arith.hpp"

namespace ov_core::economy {

namespace {

using memory::MemoriaJogo;

// Where the steps that are reached by address report their refusals.
constexpr u32 kSetUpdateChamp = 0x475328;
constexpr u32 kUpdateChamp = 0x478806;
constexpr u32 kSortieTroupe = 0x420E4C;
constexpr u32 kProductionStep = 0x426918;

// Crop-field object codes.
constexpr u8 kSeedField = 28;
constexpr u8 kCropAFirst = 29;
constexpr u8 kCropALast = 40;
constexpr u8 kCropBFirst = 41;
constexpr u8 kCropBLast = 52;
constexpr u32 kWindPeriod = 100;

// The maps the crop-field sweep reads, one entry per cell.
struct FieldMaps {
  u32 terrain = 0;  // u16 per cell
  u32 objects = 0;  // u8 per cell
  u32 mask = 0;     // u8 per cell
};

Result<FieldMaps> field_maps(const MemoriaJogo& mem) {
  FieldMaps m;
  OV_ASSIGN(m.terrain, mem.u32(memory_map::kTerrainWords));
  OV_ASSIGN(m.objects, mem.u32(memory_map::kClassMap));
  OV_ASSIGN(m.mask, mem.u32(memory_map::kCollisionMap));
  return m;
}

bool sowable_terrain(u16 terrain) { return (terrain >= 132 && terrain <= 134) || (terrain >= 157 && terrain <= 220); }

Status spread_on(MemoriaJogo& mem, const FieldMaps& maps, u16 cell) {
  const u16 neighbours[4] = {static_cast<u16>(cell - 1), static_cast<u16>(cell + 1), static_cast<u16>(cell - 256),
                             static_cast<u16>(cell + 256)};
  for (const u16 n : neighbours) {
    OV_ASSIGN(const u16 terrain, mem.u16(maps.terrain + 2 * u32{n}));
    if (!sowable_terrain(terrain)) continue;
    OV_ASSIGN(const u8 object, mem.u8(maps.objects + n));
    if (object != 0) continue;
    OV_ASSIGN(const u8 mask, mem.u8(maps.mask + n));
    if ((mask & 1) != 0) continue;
    OV_ASSIGN(const u32 r, core_routines::random(mem));
    return mem.set_u8(maps.objects + n, (r & 1) != 0 ? kCropBFirst : kCropAFirst);
  }
  return {};
}

// One cell of the crop-field sweep; the object code is read again at each test.
Status field_step(MemoriaJogo& mem, const FieldMaps& maps, u16 cell) {
  const u32 at = maps.objects + cell;
  // A seeding field sows a neighbour one time in five.
  OV_ASSIGN(u8 o, mem.u8(at));
  if (o == kSeedField) {
    OV_ASSIGN(const u32 r, core_routines::random(mem));
    if (r % 5 == 0) OV_TRY(spread_on(mem, maps, cell));
  }
  // Only growing crops go on.
  OV_ASSIGN(o, mem.u8(at));
  if (o < kCropAFirst || o > kCropBLast) return {};
  // One crop in ten changes.
  OV_ASSIGN(const u32 r, core_routines::random(mem));
  if (r % 10 != 0) return {};
  // A ripe crop is gone and sows a neighbour.
  OV_ASSIGN(o, mem.u8(at));
  if (o == kCropALast || o == kCropBLast) {
    OV_TRY(mem.set_u8(at, 0));
    return spread_on(mem, maps, cell);
  }
  // Young crops grow.
  if ((o >= kCropAFirst && o <= 35) || (o >= kCropBFirst && o <= 47)) return mem.set_u8(at, static_cast<u8>(o + 1));
  // Older crops grow one time in five and sow a neighbour otherwise.
  OV_ASSIGN(const u32 r2, core_routines::random(mem));
  if (r2 % 5 == 0) return mem.set_u8(at, static_cast<u8>(o + 1));
  return spread_on(mem, maps, cell);
}

Status write_f64(MemoriaJogo& mem, u32 address, double v) {
  const u64 bits = std::bit_cast<u64>(v);
  OV_TRY(mem.set_u32(address, static_cast<u32>(bits)));
  return mem.set_u32(address + 4, static_cast<u32>(bits >> 32));
}

// The item's effect on the player's technology and bonuses, announced to the
// local player.
Status research_effect(MemoriaJogo& mem, u32 player, u32 branch, u32 item) {
  return research_items::effect(mem, static_cast<u8>(player), item, branch, true);
}

// One research step of player j.
Status research_player(MemoriaJogo& mem, u32 j) {
  // Two inventions are all a player makes.
  OV_ASSIGN(const u8 inventions, mem.u8(memory_map::kInventionCount + j));
  if (inventions >= 2) return {};
  // The item the chosen branch is at.
  const u32 record = memory_map::kResearch + kResearchSize * j;
  OV_ASSIGN(const u8 d, mem.u8(record + kResearchBranch));
  if (d >= kResearchBranches)
    return unported("RechercheCalcul branch outside the research record", memory_map::kProviderAddress);
  OV_ASSIGN(const u8 level, mem.u8(record + d));
  if (level >= kResearchItemsPerBranch)
    return unported("RechercheCalcul level past its branch", memory_map::kProviderAddress);
  const u32 item = memory_map::kInventions + kResearchBranchSize * d + kResearchItemSize * level;
  const u32 progress_at = record + kResearchProgress;
  // A finished branch hands over to the next one.
  OV_ASSIGN(const u8 end, mem.u8(item + kItemEnd));
  if (end == 0xFF) return mem.set_u8(record + kResearchBranch, static_cast<u8>((d + 1) & 3));
  // An item of a later mission waits, or is passed over without its effect.
  OV_ASSIGN(const u8 first_mission, mem.u8(item + kItemMission));
  OV_ASSIGN(const u8 mission, mem.u8(memory_map::kMissionNumber));
  if (first_mission > mission) {
    OV_ASSIGN(const u8 wait, mem.u8(item + kItemWait));
    if (wait == 100) return {};
    OV_TRY(mem.set_u8(record + d, static_cast<u8>(level + 1)));
    return write_f64(mem, progress_at, 0.0);
  }
  // The scientists counted since the last step advance the research.
  OV_ASSIGN(const u16 scientists, mem.u16(memory_map::kResearchCounter + 2 * j));
  OV_ASSIGN(const double rate, f64_read(mem, memory_map::kResearchRate));
  OV_ASSIGN(const double before, f64_read(mem, progress_at));
  const double add = scientists != 0 ? rate - 1.0 / static_cast<double>(scientists) : 0.0;
  const double progress = before + add;
  OV_TRY(write_f64(mem, progress_at, progress));
  OV_TRY(mem.set_u16(memory_map::kResearchCounter + 2 * j, 0));
  // Not there yet.
  OV_ASSIGN(const u32 cost, mem.u32(item + kItemCost));
  if (progress < static_cast<double>(cost)) return {};
  // The invention is made.
  OV_TRY(mem.set_u8(memory_map::kInventionCount + j, static_cast<u8>(inventions + 1)));
  OV_TRY(research_effect(mem, j, d, level));
  OV_ASSIGN(const u8 chosen, mem.u8(record + kResearchBranch));
  if (chosen >= kResearchBranches) {
    return unported("RechercheCalcul branch outside the research record", memory_map::kProviderAddress);
  }
  OV_ASSIGN(const u8 reached, mem.u8(record + chosen));
  OV_TRY(mem.set_u8(record + chosen, static_cast<u8>(reached + 1)));
  return write_f64(mem, progress_at, 0.0);
}

// The end of a production: the produced unit comes out.
Status complete_production(MemoriaJogo& mem, u16 structure, u8 type, bool runtime_attached) {
  // A type-18 structure brings its unit in from the top edge of the map.
  if (type == 18) return support_structures::complete_type18(mem, structure);
  if (!runtime_attached) return unported("SortieTroupe completion", kSortieTroupe);
  // The recruit walks out of the structure.
  return recruitment::sortie(mem, structure, 4);
}

}  // namespace

Result<double> f64_read(const MemoriaJogo& mem, u32 address) {
  OV_ASSIGN(const u32 lo, mem.u32(address));
  OV_ASSIGN(const u32 hi, mem.u32(address + 4));
  return std::bit_cast<double>((u64{hi} << 32) | lo);
}

Status weather(MemoriaJogo& mem) {
  // Only the cleared weather byte lasts.
  OV_TRY(mem.set_u8(memory_map::kRainFlag, 0));
  // The wind turns every 100 frames.
  OV_ASSIGN(const u32 frame, mem.u32(memory_map::kFrameCounter));
  if (frame % kWindPeriod != 0) return {};
  OV_ASSIGN(const u32 r, core_routines::random(mem));
  OV_ASSIGN(const u16 raw, mem.u16(memory_map::kWind));
  i32 wind = arith::sext16(raw) + (r % 5 <= 2 ? 1 : -1);
  if (wind == 5) wind = 4;
  if (wind == -5) wind = -4;
  return mem.set_u16(memory_map::kWind, static_cast<u16>(static_cast<i16>(wind)));
}

Status request_sweep(MemoriaJogo& mem) {
  OV_ASSIGN(const u16 period, mem.u16(memory_map::kSweepPeriod));
  if (period == 0) return unported("SetUpdateChamp division by zero", kSetUpdateChamp);
  OV_ASSIGN(const u32 frame, mem.u32(memory_map::kFrameCounter));
  if (frame % period == 0) OV_TRY(mem.set_u8(memory_map::kSweepRequest, 1));
  return {};
}

Status sweep_row(MemoriaJogo& mem) {
  // Nothing to do between sweeps.
  OV_ASSIGN(const u16 row, mem.u16(memory_map::kSweepRow));
  OV_ASSIGN(const u8 request, mem.u8(memory_map::kSweepRequest));
  if (row <= 1 && request == 0) return {};
  // The map has 256 rows.
  if (row > 255) return unported("UpdateChamp row outside captured grid", kUpdateChamp);
  // The inner cells of the row, west to east.
  OV_ASSIGN(const FieldMaps maps, field_maps(mem));
  for (u32 x = 1; x <= 254; ++x) OV_TRY(field_step(mem, maps, static_cast<u16>(row * 256u + x)));
  // The next row; after the last one the sweep is over.
  if (row == 255) {
    OV_TRY(mem.set_u16(memory_map::kSweepRow, 1));
    return mem.set_u8(memory_map::kSweepRequest, 0);
  }
  return mem.set_u16(memory_map::kSweepRow, static_cast<u16>(row + 1));
}

Status spread(MemoriaJogo& mem, u16 cell) {
  OV_ASSIGN(const FieldMaps maps, field_maps(mem));
  return spread_on(mem, maps, cell);
}

Status research(MemoriaJogo& mem) {
  for (u32 j = 0; j < kPlayers; ++j) OV_TRY(research_player(mem, j));
  return {};
}

Result<u32> count_type(const MemoriaJogo& mem, u16 structure) {
  OV_ASSIGN(const u32 structure_address, memory_map::structure_record(structure));
  const u32 bag = structure_address + kStructureBag;
  OV_ASSIGN(const u16 capacity, mem.u16(bag + kBagCapacity));
  u32 count = 0;
  for (u32 i = 0; i < capacity; ++i) {
    OV_ASSIGN(const u8 code, mem.u8(bag + kBagCodes + i));
    if (code != kBagUnit) continue;
    OV_ASSIGN(const u16 unit, mem.u16(bag + kBagValues + 2 * i));
    OV_ASSIGN(const u32 record, core_routines::unit(mem, unit));
    OV_ASSIGN(const u8 type, mem.u8(record + kUnitType));
    if (type == 9) ++count;
  }
  return count;
}

Result<bool> inhabited(const MemoriaJogo& mem, u16 structure) {
  OV_ASSIGN(const u32 record, memory_map::structure_record(structure));
  OV_ASSIGN(const u8 type, mem.u8(record + kStructureType));
  if (type == 2 || type == 21) {
    OV_ASSIGN(const bool troop, troop_in_bag(mem, structure));
    if (troop) return true;
    if (type == 21) return false;
  }
  OV_ASSIGN(const u32 workers, count_type(mem, structure));
  return workers != 0;
}

Status production(MemoriaJogo& mem, u16 structure, bool test_inhabited, bool runtime_attached) {
  // A structure slot past the table would be another record's bytes.
  if (structure >= memory_map::kStructureSlots)
    return unported("BatimentNextEtape:production structure index", kProductionStep);
  OV_ASSIGN(const u32 s, memory_map::structure_record(structure));
  // The structure must house its workers when asked.
  OV_ASSIGN(const u8 type, mem.u8(s + kStructureType));
  if (test_inhabited) {
    OV_ASSIGN(const bool lived_in, inhabited(mem, structure));
    if (!lived_in) return {};
  }
  // Only a running production goes on.
  OV_ASSIGN(const u32 progress, mem.u32(s + kStructureProgress));
  OV_ASSIGN(const u8 producing, mem.u8(s + kStructureProducing));
  if (progress == 0 || producing == 0) return {};
  // What the unit being produced costs.
  OV_ASSIGN(const u8 product, mem.u8(s + kStructureProduct));
  OV_ASSIGN(const u16 time, mem.u16(memory_map::kUnitTypes + memory_map::kUnitTypeSize * u32{product}));
  const u32 needed = 100u * u32{time};
  // One step: 100, plus a share of the factor for the workers inside.
  if (progress < needed) {
    OV_ASSIGN(const u32 workers, count_type(mem, structure));
    OV_ASSIGN(u8 places, mem.u8(memory_map::kStructureCapacity + kStructureTypeSize * u32{type}));
    if (type == 19) {
      OV_ASSIGN(const u8 beds, mem.u8(memory_map::kHospitalBeds));
      places = static_cast<u8>(places - beds);
    }
    if (type == 14) places = static_cast<u8>(places - 1);
    OV_ASSIGN(const double factor,
              f64_read(mem, type == 14 ? memory_map::kWorkshopFactor : memory_map::kProductionFactor));
    u32 gain = 100;
    if (places != 0) {
      const double share = static_cast<double>(workers) / static_cast<double>(places) * factor;
      gain = (arith::trunc_u32(share) & 0xFFFFu) + 100u;
    }
    OV_TRY(mem.set_u32(s + kStructureProgress, progress + gain));
  }
  // Not finished yet.
  OV_ASSIGN(const u32 now, mem.u32(s + kStructureProgress));
  if (now < needed) return {};
  // The production completes.
  return complete_production(mem, structure, type, runtime_attached);
}

}  // namespace ov_core::economy
