#include "economy/stock_intake.hpp"

#include <algorithm>

#include "state/bag_record.hpp"
#include "state/cave_counters_record.hpp"
#include "state/memory_map.hpp"
#include "state/player_records.hpp"
#include "state/structure_record.hpp"
#include "units/bags.hpp"
#include "units/cargo.hpp"
#include "units/entering.hpp"
#include "units/entering_internal.hpp"
#include "units/recruitment.hpp"

namespace ov_core::stock_intake {

namespace {

using namespace entering::detail;

constexpr u8 kDepot = 4;  // counts deliveries instead of stocking them
constexpr u8 kStore = 3;
constexpr u16 kMostDeliveries = 5;
constexpr u16 kStockCap = 9999;
constexpr u8 kPlayers = 4;
constexpr u8 kResources = 4;
constexpr u32 kFoodDrop = 0x200;  // where a full depot drops food: two rows down

// A cave holds at most one pile of sacks per cell around the drop cell: 11 × 11
// cells of at most 31 sacks. More drops than that can land nowhere.
constexpr u32 kMostDrops = 11 * 11 * 31;

}  // namespace

Status credit(MemoriaJogo& m, u8 resource, u16 amount, u8 p, u16 s) {
  OV_ASSIGN(const u32 rec,
            structure_record(s, "BatimentAjouteMatiere structure index outside the structure table", kCreditAddress));
  OV_ASSIGN(const u8 y, m.get(rec, structure::kType));
  OV_ASSIGN(const u16 origin, m.get(rec, structure::kCell));
  // A depot counts deliveries while it has room, and lets a colonist go with
  // a sack of food when it has none.
  if (y == kDepot) {
    OV_ASSIGN(const bool room, bags::accepts(m, rec + structure::kBag.offset, s, 1));
    if (room) {
      OV_ASSIGN(const u16 deliveries, m.get(rec, structure::kDeliveries));
      if (deliveries < kMostDeliveries) OV_TRY(m.put(rec, structure::kDeliveries, deliveries + 1));
      return {};
    }
    OV_TRY(recruitment::retire_colonist(m, s));
    return cargo::deposit(m, static_cast<u16>(origin + kFoodDrop), 1);
  }
  // The per-player tables hold players 0 to 3 and resources 0 to 3.
  if (p >= kPlayers) return unported("BatimentAjouteMatiere owner above 3", kCreditAddress);
  if (resource >= kResources) return unported("BatimentAjouteMatiere resource above 3", kCreditAddress);
  const u32 cave = memory_map::kPlayerBuildCounters + cave_counters::kSize * p;
  OV_ASSIGN(const u16 caves, m.u16(cave));
  u16 excess = amount;
  if (caves != 0) {
    // The stock in the caves against their room, all in 16 bits.
    const u32 stock = memory_map::kPlayerStock + stock::kPlayerSize * p;
    OV_ASSIGN(const u16 first1, m.u16(stock + stock::kSlotSize * 1));
    OV_ASSIGN(const u16 second1, m.u16(stock + stock::kSlotSize * 1 + 2));
    OV_ASSIGN(const u16 first2, m.u16(stock + stock::kSlotSize * 2));
    OV_ASSIGN(const u16 second2, m.u16(stock + stock::kSlotSize * 2 + 2));
    const u16 held = static_cast<u16>(second1 + second2 - first1 - first2);
    OV_ASSIGN(const u16 capacity, m.u16(memory_map::kCaveCapacity + cave_counters::kSize * p));
    const u32 room = u32{caves} * capacity;
    u16 added = amount;
    excess = 0;
    if (u32{held} + amount > (room & 0xFFFFu)) {
      added = static_cast<u16>((room & 0xFFFFu) - held);
      excess = static_cast<u16>(u32{held} + amount - room);
    }
    const u32 counter = stock + stock::kSlotSize * resource + 2;
    OV_ASSIGN(const u16 before, m.u16(counter));
    const u16 after = static_cast<u16>(before + added);
    OV_TRY(m.set_u16(counter, std::min(after, kStockCap)));
    if (capacity == 0) return unported("BatimentAjouteMatiere capacity division", kCreditAddress);
    const u32 level = ((u32{static_cast<u16>(held + added)} / caves) * 7u) / capacity;
    OV_TRY(m.set_u8(memory_map::kCaveLevel + cave_counters::kSize * p, static_cast<u8>(level)));
  }
  if (excess == 0) return {};
  // The rest is dropped beside a barracks or a store, or lost.
  u16 drop = 0;
  if (y == kBarracks) {
    drop = static_cast<u16>(origin + 0x303);
  } else if (y == kStore) {
    drop = static_cast<u16>(origin + (resource == 1 ? 0x202 : 0x003));
  } else {
    return {};
  }
  const u32 drops = std::min<u32>(excess, kMostDrops);
  for (u32 i = 0; i < drops; ++i) OV_TRY(cargo::deposit(m, drop, resource));
  return {};
}

Status unload(MemoriaJogo& m, u32 unit_bag, u8 resource, u8 owner, u16 s) {
  // Each turn takes one entry out: a bag never holds more than 30.
  for (u32 turn = 0;; ++turn) {
    OV_ASSIGN(const u32 held, bags::contains(m, unit_bag, resource, kBagResource));
    if ((held & 0xFFFF) == 0) return {};
    if (turn == bag::kEntries) {
      return unported("BatimentLogeEngin unload of a bag that keeps its entries", entering::site::kLodgeSound);
    }
    OV_TRY(credit(m, resource, 1, owner, s));
    OV_TRY(bags::retire(m, unit_bag, resource, kBagResource));
  }
}

}  // namespace ov_core::stock_intake
