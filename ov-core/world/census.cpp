/*
 * Reads the tables of a game image in separate passes and adds up what they hold into one Census.
 * Units and structures come first, then the per-player records, the AI lists, the map cells, the
 * message ring and the projectiles. Owner numbers, list links and stored counts come from the
 * image, so they are checked against their limits before they index anything. A failed read or a
 * broken list gives an error in place of a partial census.
 */
#include "world/census.hpp"

#include "ai/ai_setup.hpp"
#include "ai/raids.hpp"
#include "ai/task_solver.hpp"
#include "combat/projectiles.hpp"
#include "economy/economy_routines.hpp"
#include "services/core_routines.hpp"
#include "state/ai_player_records.hpp"
#include "state/ai_task_record.hpp"
#include "state/bag_record.hpp"
#include "state/codes.hpp"
#include "state/group_record.hpp"
#include "state/memory_map.hpp"
#include "state/message_box_record.hpp"
#include "state/player_records.hpp"
#include "state/projectile_record.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"

namespace ov_core::census {

namespace {

namespace mm = memory_map;

// A unit is alive in every state but 0 (empty slot) and 4 (dying).
bool alive(u8 state) { return (state & 0xFB) != 0; }

constexpr u8 kHeldUnit = 1;  // bag code of a held unit
constexpr u8 kComputer = 2;
constexpr u8 kFirstSack = 66;       // object code of a sack of resource 0; resources 1 and 2 follow
constexpr u8 kTrap = 70;            // object code of a trap; the amount byte holds its owner
constexpr u32 kTradeKinds = 26;     // unit kinds on a trade's tables
constexpr u32 kTradeResources = 3;  // resources 0 to 2 are traded

// The projectile table, whole inside the address space.
Result<u32> projectile_table(const memory::MemoriaJogo& image) {
  OV_ASSIGN(const u32 table, image.u32(memory_map::kProjectileTable));
  // The sum is made in 64 bits because a 32-bit one could wrap and pass the test. A table ending
  // exactly at 2^32 is accepted; beyond that, the u32 record addresses the callers compute would
  // wrap to low addresses.
  if (u64{table} + u64{projectile::kSize} * projectile::kSlots > 0x100000000ULL) {
    return fail(EngineError::address_overflow());
  }
  return table;
}

// A task or group list longer than its table is broken.
Unexpected<EngineError> cyclic(u32 head) { return unported("census list longer than its table", head); }

// The tasks of solver context k.
Result<u32> live_tasks(const memory::MemoriaJogo& image, u32 k) {
  OV_ASSIGN(u32 t, image.get(task_solver::context_address(k), task_list::kFirst));
  u32 n = 0;
  for (; t != task_solver::kNone; ++n) {
    // The count stops a list that loops back on itself, and the index test stops a bad link before
    // it is turned into a record address. A list holding all kTaskCount tasks still passes, since
    // its last link ends the loop first.
    if (n >= task_solver::kTaskCount || t >= task_solver::kTaskCount) return cyclic(task_solver::context_address(k));
    OV_ASSIGN(t, image.get(task_solver::task_record(t), ai_task::kNext));
  }
  return n;
}

// The groups in player p's group lists.
Result<u32> groups(const memory::MemoriaJogo& image, u32 p) {
  constexpr u32 kKinds = 20;
  u32 n = 0;
  for (u32 k = 0; k < kKinds; ++k) {
    // Each player's heads take 96 bytes, 4 per kind: player 1, kind 2 is at 96 + 8 = 104. The 20
    // kinds read here use the first 80 bytes.
    const u32 head = mm::kAiGroupLists + 96 * p + 4 * k;
    OV_ASSIGN(u32 g, image.u32(head));
    // `walked` starts again for each list and bounds that list alone, while `n` runs on over all
    // of the player's lists.
    for (u32 walked = 0; g != raids::kNone; ++walked, ++n) {
      if (walked >= raids::kGroupCount || g >= raids::kGroupCount) return cyclic(head);
      OV_ASSIGN(g, image.get(raids::group_record(g), group::kNext));
    }
  }
  return n;
}

}  // namespace

Result<Census> take(const memory::MemoriaJogo& image) {
  Census c;
  for (u32 i = 0; i < mm::kUnitSlots; ++i) {
    OV_ASSIGN(const u32 u, mm::unit_record(image, i));
    OV_ASSIGN(const u8 owner, image.get(u, unit::kOwner));
    OV_ASSIGN(const u8 type, image.get(u, unit::kType));
    OV_ASSIGN(const u8 state, image.get(u, unit::kState));
    // The owner is tested before it indexes `players`. State 4 gives 4 & 0xFB = 0 and is skipped;
    // state 5 gives 1 and counts.
    if (owner >= kPlayers || !alive(state)) continue;
    Player& p = c.players[owner];
    ++p.units;
    ++p.units_by_type[type];
    ++p.units_by_state[state];
    OV_ASSIGN(const u16 food, image.get(u, unit::kFood));
    ++p.units_by_food[food];
    OV_ASSIGN(const u8 placed, image.get(u, unit::kPlaced));
    // A living unit that is not placed is in the other counts but has no cell, so the cell counts
    // may add up to less than `units`.
    if (placed != 0) {
      OV_ASSIGN(const u16 cell, image.get(u, unit::kCell));
      ++p.units_by_cell[cell];
    }
  }
  for (u32 s = 0; s < mm::kStructureSlots; ++s) {
    OV_ASSIGN(const u32 r, mm::structure_record(s));
    OV_ASSIGN(const u8 status, image.get(r, structure::kStatus));
    OV_ASSIGN(const u8 owner, image.get(r, structure::kOwner));
    OV_ASSIGN(const u8 type, image.get(r, structure::kType));
    if (status == 0) continue;
    ++c.structures_by_status[status];
    // The status was counted above this test, so a structure without a counted owner still shows
    // in `structures_by_status`.
    if (owner >= kPlayers) continue;
    Player& p = c.players[owner];
    ++p.structures;
    ++p.structures_by_type[type];
    // Held units are entries of code 1 among the bag's first entries.
    const u32 bag = r + structure::kBag.offset;
    OV_ASSIGN(const u16 count, image.get(bag, bag::kCount));
    // The stored count is capped at the bag's size, so a larger number cannot lead the reads past
    // its entries.
    for (u32 i = 0; i < count && i < bag::kEntries; ++i) {
      OV_ASSIGN(const u8 code, image.u8(bag + bag::kCodes.offset + i));
      if (code != kHeldUnit) continue;
      ++p.lodged;
      if (type != static_cast<u8>(StructureType::Hangar)) continue;
      OV_ASSIGN(const u16 held, image.u16(bag + bag::kValues.offset + 2 * i));
      // A number outside the unit table has no record to read a type from. The entry stays in
      // `lodged` but is missing from the hangar counts.
      if (held >= mm::kUnitSlots) continue;
      OV_ASSIGN(const u32 u, mm::unit_record(image, held));
      OV_ASSIGN(const u8 held_type, image.get(u, unit::kType));
      ++p.hangar_units_by_type[held_type];
    }
  }
  for (u32 owner = 0; owner < kMonsters; ++owner) {
    Player& p = c.players[owner];
    // Filled as plain arrays first, because the optionals have no elements to write to until they
    // are assigned.
    std::array<u16, kResources> amount{};
    std::array<u16, kResources> reserve{};
    for (u32 k = 0; k < kResources; ++k) {
      // 32 bytes per player and 8 per resource: player 1, resource 2 is at 32 + 16 = 48 in both
      // tables.
      OV_ASSIGN(amount[k], image.u16(memory_map::kResourceStock + 32 * owner + 8 * k));
      OV_ASSIGN(reserve[k], image.u16(memory_map::kPlayerStock + 32 * owner + 8 * k));
    }
    p.stock = amount;
    p.stock_reserve = reserve;
    OV_ASSIGN(const u8 gone, image.u8(memory_map::kAiStatus + ai_status::kSize * owner));
    p.eliminated = gone != 0;
    OV_ASSIGN(const u16 research, image.u16(memory_map::kResearchCounter + 2 * owner));
    p.research = research;
    std::array<bool, kSpells> spells{};
    for (u32 e = 0; e < kSpells; ++e) {
      OV_ASSIGN(const u8 learnt, image.u8(memory_map::kKnownSpells + kSpells * owner + e));
      spells[e] = learnt != 0;
    }
    p.spells = spells;
  }
  // How players 0 to 3 feel about each other, and their trades.
  OV_ASSIGN(const u32 records, image.u32(mm::kPlayerRecordsCurrent));
  for (u32 owner = 0; owner < kMonsters; ++owner) {
    Player& p = c.players[owner];
    std::array<i16, kMonsters> towards{};
    for (u32 q = 0; q < kMonsters; ++q) {
      OV_ASSIGN(towards[q], image.get(records + alliance::kSize * owner, alliance::kSympathies, q));
    }
    p.sympathy = towards;
    OV_ASSIGN(p.trade_state, image.u8(mm::kTradeState + owner));
    OV_ASSIGN(p.trade_partner, image.u8(mm::kContactPlayer + owner));
    for (u32 k = 0; k < kTradeKinds; ++k) {
      // A row is 26 two-byte counts, 52 bytes, so player 1, kind 3 is at 52 + 6 = 58.
      OV_ASSIGN(const u16 offered, image.u16(mm::kOfferTable + 2 * kTradeKinds * owner + 2 * k));
      OV_ASSIGN(const u16 asked, image.u16(mm::kDemandTable + 2 * kTradeKinds * owner + 2 * k));
      // Zero counts are left out, so a kind missing from the map means none, and two empty tables
      // compare equal.
      if (offered != 0) p.trade_offer[static_cast<u8>(k)] = offered;
      if (asked != 0) p.trade_demand[static_cast<u8>(k)] = asked;
    }
    std::array<u16, kTradeResources> offered{};
    std::array<u16, kTradeResources> asked{};
    for (u32 r = 0; r < kTradeResources; ++r) {
      OV_ASSIGN(offered[r], image.u16(mm::kOfferResources + 2 * kTradeResources * owner + 2 * r));
      OV_ASSIGN(asked[r], image.u16(mm::kDemandResources + 2 * kTradeResources * owner + 2 * r));
    }
    p.trade_offer_goods = offered;
    p.trade_demand_goods = asked;
    OV_ASSIGN(const u8 submitted, image.u8(mm::kSubmitted + owner));
    p.trade_submitted = submitted != 0;
    OV_ASSIGN(p.trade_acceptance, image.u16(mm::kAcceptance + 2 * owner));
  }
  // The AI of the computer players and of the monsters.
  for (u32 owner = 0; owner < kPlayers; ++owner) {
    Player& p = c.players[owner];
    // The monsters have no type tested here and go straight to the lists, which leaves their
    // `ai_built` empty. A player who is not a computer is skipped before any of the three AI
    // fields is set.
    if (owner != kMonsters) {
      OV_ASSIGN(const u8 type, image.get(records + alliance::kSize * owner, alliance::kPlayerType));
      if (type != kComputer) continue;
      OV_ASSIGN(p.ai_built, image.get(mm::kMissionAiBuild + ai_setup::kBuildSize * owner, ai_build::kTotalBuilt));
    }
    // The owner number is also the solver context number, so context 4 is the monsters'.
    OV_ASSIGN(p.ai_tasks, live_tasks(image, owner));
    OV_ASSIGN(p.ai_groups, groups(image, owner));
  }
  // Sacks: the object byte names the resource, the amount byte how many lie
  // there; a trap's amount byte is its owner.
  OV_ASSIGN(const u16 width, image.u16(mm::kMapWidth));
  OV_ASSIGN(const u16 height, image.u16(mm::kMapHeight));
  // Cells are numbered x + 256 y, so both sides stop at 256. Without the cap on x, a width of 300
  // would count x = 256, y = 0 as cell 256, which is also x = 0, y = 1.
  for (u32 y = 0; y < height && y < 256; ++y) {
    for (u32 x = 0; x < width && x < 256; ++x) {
      const u32 cell = x + 256 * y;
      OV_ASSIGN(const u8 code, mm::layer_u8(image, mm::kClassMap, cell));
      const bool sack = code >= kFirstSack && code < kFirstSack + kSackKinds;
      if (!sack && code != kTrap) continue;
      OV_ASSIGN(const u8 amount, mm::layer_u8(image, mm::kObjectMap, cell));
      if (sack) {
        // Adds the amount, not one per cell: code 67 with amount 5 adds 5 to resource 1.
        c.sacks[code - kFirstSack] += amount;
      } else if (amount < kPlayers) {
        // Reached only for owner bytes 0 to 4; a trap with a higher one is counted for nobody.
        ++c.players[amount].traps;
      }
    }
  }
  // The ring of message boxes, from the entry the next message will take.
  OV_ASSIGN(const u16 next, image.u16(mm::kMessageBoxWrite));
  for (u32 i = 0; i < message_box::kEntries; ++i) {
    // Starting at the write position gives the oldest entry first once the ring is full. With 256
    // entries and `next` at 3, the order is 3 to 255, then 0 to 2. Entries of kind 0 are passed
    // over.
    const u32 e = mm::kMessageBoxes + message_box::kSize * ((next + i) % message_box::kEntries);
    OV_ASSIGN(const u8 kind, image.get(e, message_box::kKind));
    if (kind == 0) continue;
    OV_ASSIGN(const u16 number, image.get(e, message_box::kNumber));
    c.messages.push_back(number);
  }
  OV_ASSIGN(const u32 table, projectile_table(image));
  for (u32 s = 0; s < projectile::kSlots; ++s) {
    // Cannot wrap, as projectile_table has checked that the last slot ends within the address
    // space.
    const u32 r = table + projectile::kSize * s;
    OV_ASSIGN(const u8 active, image.get(r, projectile::kActive));
    if (active == 0) continue;
    ++c.projectiles;
    OV_ASSIGN(const u8 kind, image.get(r, projectile::kKind));
    ++c.projectiles_by_kind[kind];
  }
  return c;
}

// Applies the same active-byte test as take, so on an unchanged image it equals the census's
// `projectiles` without reading the other tables.
Result<u32> projectiles_in_flight(const memory::MemoriaJogo& image) {
  OV_ASSIGN(const u32 table, projectile_table(image));
  u32 n = 0;
  for (u32 s = 0; s < projectile::kSlots; ++s) {
    OV_ASSIGN(const u8 active, image.get(table + projectile::kSize * s, projectile::kActive));
    if (active != 0) ++n;
  }
  return n;
}

}  // namespace ov_core::census
