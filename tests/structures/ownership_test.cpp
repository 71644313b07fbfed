/*
 * Checks what happens to a player's counters, stock, offers and spells when structures are gained
 * or lost, and how a port's balloon comes and goes. Each test plants raw records in a game image,
 * runs a routine directly or by its legacy name through own, then compares memory and, for named
 * routines, the registers left behind. Those registers are part of the tested result, including
 * upper halves carried over from the input. Several refusal tests also copy the image first and
 * require it to be unchanged afterwards.
 */
#include "structures/ownership.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "common/session_addresses.hpp"
#include "services/core_routines.hpp"
#include "state/bag_record.hpp"
#include "state/memory_map.hpp"
#include "state/player_records.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "support/map_fixture.hpp"
#include "support/unit_fixture.hpp"

namespace ownership_test {

namespace {

using ov_core::EngineError;
using ov_core::Result;
using ov_core::u16;
using ov_core::u8;
using ov_core::state::Registers;
namespace ch = ov_core::ownership;
using ov_core::u32;
using ov_core::memory::MemoriaJogo;
using ov_core::ownership::Level;
using ov_core::ownership::level;
using namespace ov_test::map;

// An ownership routine by its legacy name, as a dispatcher finds it among the rows.
Result<Registers> own(MemoriaJogo& m, std::string_view name, const Registers& in) {
  // Named calls go through the same table a dispatcher would use, so a routine missing from the
  // rows fails here even if its C++ function exists.
  const ov_core::frame::RegisterRow* row = ov_core::frame::find_row(ch::register_routines(), name);
  if (row == nullptr) return ov_core::unported(ch::kUnknownRoutine, ch::kOwnAddress);
  return row->routine(m, in);
}

// Player p's counters: +0 and +2 of resources 1 and 2, caves and capacity.
struct Cave {
  // The now fields go to the counter at +0 and the kept fields to the one at +2; the excess of
  // kept over now is what the level and the dropped sacks are computed from.
  u16 now1, kept1, now2, kept2, caves, capacity;
};

void plant(MemoriaJogo& m, u32 p, Cave c) {
  const u32 stock = ov_core::memory_map::kPlayerStock + ov_core::stock::kPlayerSize * p;
  put16(m, stock + ov_core::stock::slot(1) + ov_core::stock::kReserve.offset, c.now1);
  put16(m, stock + ov_core::stock::slot(1) + ov_core::stock::kAmount.offset, c.kept1);
  put16(m, stock + ov_core::stock::slot(2) + ov_core::stock::kReserve.offset, c.now2);
  put16(m, stock + ov_core::stock::slot(2) + ov_core::stock::kAmount.offset, c.kept2);
  // Cave count and capacity are 16-bit fields repeating every 6 bytes per player, so player 2's
  // are found 12 bytes in.
  put16(m, ov_core::memory_map::kPlayerBuildCounters + 6 * p, c.caves);
  put16(m, ov_core::memory_map::kCaveCapacity + 6 * p, c.capacity);
}

TEST(CaveStockLevel, DividesTheKeptStockByCavesAndCapacity) {
  struct Case {
    const char* what;
    Cave cave;
    Level expected;
  };
  // The level is eax, the remainder edx-style second value and the capacity the third. In the
  // wrapped case 0xFFFF × 7 = 458745, and dividing by 32767 gives 14 with 7 left over: the
  // difference is cut to 16 bits, but the product is not.
  const Case cases[] = {
      // s = 40 + 60 - 10 - 10 = 80; v = (80 / 2) * 7 = 280; L = 280 / 30 = 9, 280 mod 30 = 10.
      {"two caves", {10, 40, 10, 60, 2, 30}, {9, 10, 30}},
      {"nothing kept", {5, 5, 7, 7, 1, 4}, {0, 0, 4}},
      // +0 above +2: the difference wraps to 16 bits: 0 + 0 - 1 - 0 = 0xFFFF.
      {"wrapped difference", {1, 0, 0, 0, 1, 0x7FFF}, {(0xFFFFu * 7) / 0x7FFF, (0xFFFFu * 7) % 0x7FFF, 0x7FFF}},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = game_image();
    plant(m, 2, c.cave);
    const auto r = level(m, 2, 0x41CD55);
    ASSERT_TRUE(r) << c.what << ": " << r.error().display();
    EXPECT_EQ(*r, c.expected) << c.what;
    // Only the low byte of the level is stored, in the same 6-byte stride per player, hence + 12
    // for player 2.
    EXPECT_EQ(get8(m, ov_core::memory_map::kCaveLevel + 12), static_cast<ov_core::u8>(c.expected.eax)) << c.what;
  }
}

TEST(CaveStockLevel, ZeroDivisorFailsAtTheCallersSite) {
  // The first case has no caves and the second no capacity; each is a divisor of its own, so each
  // has to be caught.
  for (const Cave c : {Cave{0, 9, 0, 9, 0, 5}, Cave{0, 9, 0, 9, 3, 0}}) {
    MemoriaJogo m = game_image();
    plant(m, 1, c);
    // A recognisable level is planted so that the comparison with the earlier image shows a failed
    // call did not overwrite it.
    put8(m, ov_core::memory_map::kCaveLevel + 6, 77);
    const MemoriaJogo before = m;
    // The site argument changes nothing but the address reported in the error, which tells apart
    // the callers sharing this calculation.
    for (const u32 site : {0x41CD55u, 0x423635u, 0x41CE92u}) {
      EXPECT_EQ(level(m, 1, site).error(), EngineError::unported_callee("cave stock indicator division", site));
    }
    EXPECT_EQ(m, before);
  }
}

TEST(CaveStockLevel, PlayerOutsideTheTablesIsRefused) {
  MemoriaJogo m = game_image();
  // Player 3 gets valid counters, so the refusal of player 4 cannot come from a zero divisor in
  // the neighbouring row.
  plant(m, 3, {0, 50, 0, 50, 1, 1});
  const MemoriaJogo before = m;
  EXPECT_EQ(level(m, 4, 0x41CD55).error(), EngineError::unported_callee("cave stock indicator player", 0x41CD55));
  EXPECT_EQ(m, before);
}

// --- The routines by name ------------------------------------------------------------------------

Registers regs(u32 eax, u32 edx = 0, u32 ebx = 0, u32 ecx = 0) {
  Registers r;
  r.eax = eax;
  r.edx = edx;
  r.ebx = ebx;
  r.ecx = ecx;
  r.esi = 0x51;
  // Routines return esp 4 higher, as an x86 return pops its address, so tests of the stack expect
  // 0x4F0004.
  r.esp = 0x4F0000;
  return r;
}

// Written with literal numbers rather than the memory map constants, so the expected address does
// not depend on the table base being tested.
constexpr u32 offer_bag(u32 player, u32 type) { return 0x4DD6E8 + 2288 * player + 104 * type; }

// The entries of a bag as (code, value) pairs, and its capacity.
struct BagView {
  u16 capacity;
  std::vector<std::pair<u8, u16>> entries;
  friend bool operator==(const BagView&, const BagView&) = default;
};

// Codes are single bytes and values 16-bit words in two parallel arrays, so entry i is read at + i
// in one and + 2 × i in the other. Entries past the count are ignored.
BagView bag_at(const MemoriaJogo& m, u32 bag) {
  BagView v{get16(m, bag + ov_core::bag::kCapacity.offset), {}};
  for (u32 i = 0; i < get16(m, bag); ++i)
    v.entries.emplace_back(get8(m, bag + ov_core::bag::kCodes.entry<0>().offset + i),
                           get16(m, bag + ov_core::bag::kValues.entry<0>().offset + 2 * i));
  return v;
}

TEST(OwnEntry, UnknownNamesAreRefused) {
  MemoriaJogo m = game_image();
  // A shortened name, a name in the wrong case, another routine's name and an empty one: the
  // lookup needs an exact match.
  for (const char* name : {"BatimentHabitabl", "batimenthabitable", "BagPrend", ""}) {
    const auto r = own(m, name, regs(0));
    ASSERT_FALSE(r.has_value()) << name;
    EXPECT_EQ(r.error(), EngineError::unported_callee("unported cave owner entry", 0x41CC70)) << name;
  }
}

TEST(OwnEntry, UnitTypeQueries) {
  MemoriaJogo m = game_image();
  // Unit type 7: recruitment time 90, costs 11, 22, 33.
  const u32 type7 = ov_core::memory_map::unit_type_record(7);
  put16(m, type7 + ov_core::unit_type::kRecruitTime.offset, 90);
  for (const u32 k : {0u, 1u, 2u}) {
    put16(m, type7 + ov_core::unit_type::kCosts.offset + 2 * k, static_cast<u16>(11 * (k + 1)));
  }
  // Only the low byte of eax selects the type, so 0xAB07 means type 7. The other three registers
  // carry the addresses the costs are written to, and their order is not the order of the costs.
  const auto costs = own(m, "EnginGetRessource", regs(0xAB07, 0x500002, 0x500004, 0x500000));
  ASSERT_TRUE(costs.has_value()) << costs.error().display();
  EXPECT_EQ(get16(m, 0x500000), 11);  // [ecx] the first cost
  EXPECT_EQ(get16(m, 0x500002), 33);  // [edx] the third
  EXPECT_EQ(get16(m, 0x500004), 22);  // [ebx] the second
  EXPECT_EQ(costs->eax, 22u);
  EXPECT_EQ(costs->edx, 7u);
  // Only the low 16 bits are replaced: 33 is 0x21, and the upper half of the address 0x500000
  // passed in ecx remains.
  EXPECT_EQ(costs->ecx, 0x500021u);  // the third cost in the low half
  EXPECT_EQ(costs->esp, 0x4F0004u);

  const auto time = own(m, "EnginGetTimeRecrute", regs(0xFF07));
  ASSERT_TRUE(time.has_value());
  EXPECT_EQ(time->eax, 90u);

  // The permission table has 26 bytes per player, so player 2's row starts at 52, the value ecx is
  // expected to hold afterwards.
  put8(m, ov_core::memory_map::kUnitTechnology + 26 * 2 + 7, 1);
  const auto yes = own(m, "TypeEnginEstRealisable", regs(2, 0, 0, 7));
  ASSERT_TRUE(yes.has_value());
  EXPECT_EQ(yes->eax, 1u);
  EXPECT_EQ(yes->ecx, 52u);
  EXPECT_EQ(yes->esp, 0x4F0004u);
}

TEST(OwnEntry, StructureCapacity) {
  struct Case {
    u8 type, capacity;
    u32 eax;
  };
  // Hospitals keep beds for the wounded; type 14 keeps one place; the upper
  // byte is what 13 × type leaves in bits 8 to 11.
  const Case cases[] = {{19, 6, 4}, {14, 3, 2}, {20, 5, 0x105}, {5, 4, 4}};
  for (const Case& k : cases) {
    MemoriaJogo m = game_image();
    put8(m, ov_core::memory_map::kHospitalBeds, 2);
    put8(m, ov_core::memory_map::kStructureCapacity + 52u * k.type, k.capacity);
    plant_structure(m, 4, k.type, 0x0505);
    // The upper half of eax is filled to show that the structure index is taken from the low 16
    // bits alone.
    const auto r = own(m, "BatimentGetCapacite", regs(0xFFFF0004));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->eax, k.eax) << int{k.type};
  }
  MemoriaJogo m = game_image();
  const auto none = own(m, "BatimentGetCapacite", regs(0xFFFF));
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error(), EngineError::unported_callee("BatimentGetCapacite structure index", 0x41CC70));
}

TEST(Technology, OfferBagsByStructureType) {
  struct Case {
    const char* what;
    u8 type;
    BagView bag;
    u32 eax, ecx;  // 0xFFFFFFFF: the bag's address
  };
  // The real address depends on the structure type of the case, so this marker stands in the table
  // and is replaced when the result is compared.
  constexpr u32 kBag = 0xFFFFFFFF;
  // Player 1 may produce unit types 0, 1, 5, 7, 4 and 25 (not 2, 8, 6, 3); it is
  // offered spells 1, 3 and 4, knows 3; structure 20 is allowed.
  const Case cases[] = {
      {"a list whose last unit type is not allowed", 1, {4, {{6, 0}, {6, 1}}}, 0, 26},
      {"the last listed type allowed", 2, {4, {{6, 5}, {6, 7}}}, kBag, 1},
      {"caves offer nothing", 3, {3, {}}, 3, 30},
      {"spells offered and not known", 6, {5, {{4, 1}, {4, 4}}}, kBag, 1},
      {"structure 20 on offer", 15, {2, {{6, 4}, {3, 20}}}, kBag, 1},
      {"type 20 offers spell 5", 20, {2, {{6, 4}, {4, 5}}}, kBag, 1},
      {"the ranks", 13, {2, {{6, 25}}}, kBag, 0},
  };
  for (const Case& k : cases) {
    MemoriaJogo m = game_image();
    // Rows are 26 bytes for unit types, 5 for spells and 22 for structures; the first term added
    // to each table selects player 1.
    for (const u32 t : {0u, 1u, 5u, 7u, 4u, 25u}) put8(m, ov_core::memory_map::kUnitTechnology + 26 + t, 1);
    for (const u32 k2 : {1u, 3u, 4u}) put8(m, ov_core::memory_map::kOfferedSpells + 5 + k2, 1);
    put8(m, ov_core::memory_map::kKnownSpells + 5 + 3, 1);
    put8(m, ov_core::memory_map::kStructureTechnology + 22 + 20, 1);
    // Leftovers of an earlier fill are cleared.
    put16(m, offer_bag(1, k.type), 3);
    put8(m, offer_bag(1, k.type) + 66, 9);
    // The player is given as 0x101 to show that only its low byte counts.
    const auto r = own(m, "BatimentSetTechnologie", regs(0x101, 0, 0, k.type));
    ASSERT_TRUE(r.has_value()) << k.what << ": " << r.error().display();
    EXPECT_EQ(bag_at(m, offer_bag(1, k.type)), k.bag) << k.what;
    EXPECT_EQ(r->eax, k.eax == kBag ? offer_bag(1, k.type) : k.eax) << k.what;
    EXPECT_EQ(r->ecx, k.ecx) << k.what;
  }
}

TEST(Technology, SpellFourDecidesTheRegisters) {
  struct Case {
    u8 offered, known;
    u32 eax;
  };
  // Not offered leaves the offered byte 0 in eax, already known leaves the known byte 1, and only
  // an offered, unknown spell ends with the bag's address.
  const Case cases[] = {{0, 0, 0}, {1, 1, 1}, {1, 0, offer_bag(2, 6)}};
  for (const Case& k : cases) {
    MemoriaJogo m = game_image();
    put8(m, ov_core::memory_map::kOfferedSpells + 10 + 4, k.offered);
    put8(m, ov_core::memory_map::kKnownSpells + 10 + 4, k.known);
    const auto r = own(m, "BatimentSetTechnologie", regs(2, 0, 0, 6));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->eax, k.eax);
    // Without an added entry ecx keeps the row offset, 5 × 2 = 10; after adding the first entry it
    // is 0.
    EXPECT_EQ(r->ecx, k.eax == offer_bag(2, 6) ? 0u : 10u);
  }
}

TEST(Technology, NoListOrNoPlayer) {
  MemoriaJogo m = game_image();
  const MemoriaJogo before = m;
  // Type 4 has no list, so nothing is filled and eax is left at the start of player 2's block of
  // bags, not at the bag of type 4. The upper bytes 0xAB and 0x12 show that both arguments are cut
  // to a byte.
  const auto none = own(m, "BatimentSetTechnologie", regs(0xAB02, 0, 0, 0x1204));
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(none->eax, 0x4DD6E8u + 2288 * 2);
  EXPECT_EQ(none->ecx, 0x1204u);
  // Player 4 has no offer bags: the call succeeds without writing and hands both registers back as
  // they came, unlike the routines that refuse this player with an error.
  const auto monsters = own(m, "BatimentSetTechnologie", regs(4, 0, 0, 1));
  ASSERT_TRUE(monsters.has_value());
  EXPECT_EQ(monsters->eax, 4u);
  EXPECT_EQ(monsters->ecx, 1u);
  EXPECT_EQ(m, before);
}

// --- Structures changing hands ---------------------------------------------------------------------

TEST(InitBatiment, CavesAreCountedAndTheirLevelKept) {
  MemoriaJogo m = game_image();
  // One cave is planted and the call adds the second before the level is computed, so the divisor
  // is already 2: (80 / 2) × 7 = 280.
  plant(m, 1, {10, 40, 10, 60, 1, 30});
  plant_structure(m, 5, 3, 0x0808);
  const auto r = own(m, "InitBatimentPlayer", regs(0xAB0005, 0, 0, 0x3301));
  ASSERT_TRUE(r.has_value()) << r.error().display();
  EXPECT_EQ(get16(m, ov_core::memory_map::kPlayerBuildCounters + 6), 2);
  // Two caves: level 9, 280 mod 30 = 10.
  EXPECT_EQ(r->eax, 9u);
  EXPECT_EQ(r->ecx, 10u);
  EXPECT_EQ(r->esp, 0x4F0004u);

  // Lost in a fire: counted down, nothing dropped.
  put8(m, structure_record(5) + ov_core::structure::kStatus.offset, 3);
  const auto lost = own(m, "InitBatimentNeutre", regs(0xAB0005, 0, 0, 1));
  ASSERT_TRUE(lost.has_value());
  EXPECT_EQ(get16(m, ov_core::memory_map::kPlayerBuildCounters + 6), 1);
  EXPECT_EQ(lost->eax, 3u);
  EXPECT_EQ(get16(m, ov_core::memory_map::kPlayerStock + 32 + 10), 40);
}

TEST(InitBatiment, OtherStructuresSetTheRegisters) {
  MemoriaJogo m = game_image();
  plant_structure(m, 5, 7, 0x0808);
  const auto r = own(m, "InitBatimentPlayer", regs(0xAB0005, 0, 0, 0x3302));
  ASSERT_TRUE(r.has_value());
  // The upper half of the index register survives, with the player 2 in bits 8 to 15 and the
  // structure type 7 in the lowest byte.
  EXPECT_EQ(r->eax, 0xAB0207u);
  EXPECT_EQ(r->ecx, structure_record(5));
  // A type-20 structure lost is reset.
  plant_structure(m, 6, 20, 0x0909);
  // Three nonzero values are planted because the reset does not clear everything: the flag and the
  // state go to 0, while the step count goes to 1.
  put8(m, structure_record(6) + ov_core::structure::kRepairFlag.offset, 1);
  put8(m, structure_record(6) + ov_core::structure::kProgressionState.offset, 4);
  put32(m, structure_record(6) + ov_core::structure::kProgressionSteps.offset, 77);
  const auto t = own(m, "InitBatimentNeutre", regs(0xAB0006, 0, 0, 2));
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(t->eax, 0xAB0014u);
  EXPECT_EQ(get8(m, structure_record(6) + ov_core::structure::kRepairFlag.offset), 0);
  EXPECT_EQ(get8(m, structure_record(6) + ov_core::structure::kProgressionState.offset), 0);
  EXPECT_EQ(get32(m, structure_record(6) + ov_core::structure::kProgressionSteps.offset), 1u);
}

TEST(InitBatiment, TheLastLearningStructureTakesTheSpells) {
  MemoriaJogo m = game_image();
  // The spell bag is reached through a table of pointers, one per player: entry 2 leads to the
  // record at 0x501000, and the bag lies 416 bytes into it.
  put32(m, ov_core::memory_map::kBagBlockTable, 0x500000);
  put32(m, 0x500000 + 4 * 2, 0x501000);
  plant_structure(m, 5, 6, 0x0808);
  put8(m, ov_core::memory_map::kKnownSpells + 10 + 1, 1);
  put8(m, ov_core::memory_map::kKnownSpells + 10 + 3, 1);
  // The same structure is registered twice; the routine only counts calls, so this stands for
  // owning two learning structures.
  for (const u32 n : {1u, 2u}) {
    const auto r = own(m, "InitBatimentPlayer", regs(5, 0, 0, 2));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(get8(m, ov_core::memory_map::kPlayerBytes4DFB48 + 2), n);
    EXPECT_EQ(r->eax, 2u);
  }
  // Going from 2 to 1 keeps the spells, as one learning structure remains. The new count replaces
  // the low byte of ecx, so 0x7702 becomes 0x7701.
  const auto one = own(m, "InitBatimentNeutre", regs(5, 0, 0, 0x7702));
  ASSERT_TRUE(one.has_value());
  EXPECT_EQ(one->eax, 1u);
  EXPECT_EQ(one->ecx, 0x7701u);
  EXPECT_EQ(get8(m, ov_core::memory_map::kKnownSpells + 10 + 3), 1);
  const auto last = own(m, "InitBatimentNeutre", regs(5, 0, 0, 0x7702));
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(last->eax, 0u);
  EXPECT_EQ(last->ecx, 0x7700u);
  // All five spells are cleared, not just the two planted, and the bag is set up again empty with
  // capacity 5.
  for (u32 k = 0; k < 5; ++k) EXPECT_EQ(get8(m, ov_core::memory_map::kKnownSpells + 10 + k), 0) << k;
  EXPECT_EQ(bag_at(m, 0x501000 + 416), (BagView{5, {}}));
}

TEST(InitBatiment, RefusesPlayersPastThePerPlayerTablesAndStructuresPastTheTable) {
  MemoriaJogo m = game_image();
  plant_structure(m, 5, 3, 0x0808);
  const MemoriaJogo before = m;
  // Either bad argument is refused before a counter moves, in both directions of the transfer; the
  // final comparison covers all four calls.
  for (const char* name : {"InitBatimentPlayer", "InitBatimentNeutre"}) {
    const auto r = own(m, name, regs(5, 0, 0, 4));
    ASSERT_FALSE(r.has_value()) << name;
    EXPECT_EQ(r.error(),
              EngineError::unported_callee(std::string(name) + " player outside the per-player tables", 0x41CC70));
    const auto none = own(m, name, regs(0xFFFF, 0, 0, 1));
    ASSERT_FALSE(none.has_value()) << name;
    EXPECT_EQ(none.error(), EngineError::unported_callee(std::string(name) + " structure index", 0x41CC70));
  }
  EXPECT_EQ(m, before);
}

TEST(DeposeMatiere, TheCavesShareIsDroppedAsSacks) {
  struct Case {
    const char* what;
    u32 k;
    Cave cave;         // player 0
    u16 now, kept;     // counters of resource k + 1 after
    u8 object, sacks;  // on the cell
  };
  // With two caves, (50 - 10) / 2 = 20 is one cave's share and half of it, 10, leaves both
  // counters and makes 10 sacks. With none left, all 9 are taken but 9 / 2 gives 4 sacks, and the
  // counter at +0 stays at 0 instead of wrapping. A difference of 1 is still deducted although it
  // yields no sack.
  const Case cases[] = {
      {"resource 1, caves left: half of one cave's share", 0, {10, 50, 0, 0, 2, 7}, 0, 40, 67, 10},
      {"resource 2, no cave left: all of it, one sack per two", 1, {0, 0, 0, 9, 0, 0}, 0, 0, 68, 4},
      {"resource 2, a single unit: no sack", 1, {0, 0, 4, 5, 0, 0}, 3, 4, 0, 0},
      {"counters alike: nothing", 1, {0, 0, 9, 9, 0, 0}, 9, 9, 0, 0},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = game_image();
    plant(m, 0, c.cave);
    const auto r = ch::depose_matiere(m, 0, 0x0202, c.k);
    ASSERT_TRUE(r.has_value()) << c.what << ": " << r.error().display();
    EXPECT_EQ(get16(m, ov_core::memory_map::kPlayerStock + 8 * (c.k + 1)), c.now) << c.what;
    EXPECT_EQ(get16(m, ov_core::memory_map::kPlayerStock + 8 * (c.k + 1) + 2), c.kept) << c.what;
    EXPECT_EQ(get8(m, kClassMap + 0x0202), c.object) << c.what;
    EXPECT_EQ(get8(m, kObjectMap + 0x0202), c.sacks) << c.what;
  }
  // The owner code of a structure nobody dismantled is no player.
  MemoriaJogo m = game_image();
  EXPECT_EQ(ch::depose_matiere(m, 200, 0x0202, 0).error(),
            EngineError::unported_callee("DeposeMatiere player outside the per-player tables", 0x41CC70));
}

TEST(InitBatiment, ALostCaveLeavesItsStockBesideIt) {
  MemoriaJogo m = game_image();
  plant(m, 1, {0, 0, 0, 0, 1, 30});
  plant(m, 2, {0, 6, 0, 0, 3, 30});  // the dismantler's stock kept in caves
  put8(m, ov_core::memory_map::kDismantledOwner, 2);
  plant_structure(m, 5, 3, 0x0808);
  // Status 5 takes the path that drops stock, unlike the fire status 3. The count falls for player
  // 1, who is passed in, while the sacks are paid from the stock of the recorded dismantler,
  // player 2.
  put8(m, structure_record(5) + ov_core::structure::kStatus.offset, 5);
  const auto r = own(m, "InitBatimentNeutre", regs(0xAB0005, 0, 0, 1));
  ASSERT_TRUE(r.has_value()) << r.error().display();
  EXPECT_EQ(get16(m, ov_core::memory_map::kPlayerBuildCounters + 6), 0);
  EXPECT_EQ(r->eax, 0x0A0Au);
  EXPECT_EQ(r->ecx, 2u);
  // Player 2 has three caves: (6 / 3) / 2 = 1 sack of resource 1.
  EXPECT_EQ(get8(m, kClassMap + 0x0A0A), 67);
  EXPECT_EQ(get8(m, kObjectMap + 0x0A0A), 1);
  // The kept counter falls by the one sack dropped, from 6 to 5; + 64 selects player 2 and + 10
  // resource 1's second counter.
  EXPECT_EQ(get16(m, ov_core::memory_map::kPlayerStock + 64 + 10), 5);
}

// --- Dwellings seen and balloons --------------------------------------------------------------------

TEST(Habitable, RuinPointsSightAndResult) {
  MemoriaJogo m = ov_test::unit::world();
  plant_structure_type(m, 4, 3, 3);
  for (u32 i = 0; i < 9; ++i) put8(m, 0x495CEC + i, 1);  // a solid 3 × 3 footprint
  plant_structure(m, 5, 4, 0x1010);
  put8(m, structure_record(5) + ov_core::structure::kOwner.offset, 1);
  // A nonzero delivery count is planted because becoming habitable has to clear it.
  put16(m, structure_record(5) + ov_core::structure::kDeliveries.offset, 9);
  const auto r = own(m, "BatimentHabitable", regs(5));
  ASSERT_TRUE(r.has_value()) << r.error().display();
  EXPECT_EQ(r->eax, 6u);  // sight radius 5 + 1
  EXPECT_EQ(get16(m, structure_record(5) + ov_core::structure::kDeliveries.offset), 0);
  EXPECT_EQ(get16(m, structure_record(5) + ov_core::structure::kRuinPoints.offset), 200);
  // Distances are measured from the building's own cell, not from the 0x1010 it was planted at;
  // the cell is in the low 16 bits of the result.
  const u32 c = *ov_core::core_routines::building_cell(m, 5) & 0xFFFFu;
  EXPECT_EQ(get8(m, discovery(1, c + 8)), 0);  // discovered out to radius 5 + 3 + 1
  EXPECT_EQ(get8(m, counter(1, c + 5)), 1);    // seen out to radius 5
  // Cell + 6 is just outside the sight radius, so it was discovered but is not counted as
  // currently seen.
  EXPECT_EQ(get8(m, counter(1, c + 6)), 0);

  plant_structure(m, 6, 12, 0x2020);
  // Type 12 gets its ruin points, yet the result is its type number and not a sight radius.
  const auto wall = ch::habitable(m, 6);
  ASSERT_TRUE(wall.has_value());
  EXPECT_EQ(*wall, 12);
  EXPECT_EQ(get16(m, structure_record(6) + ov_core::structure::kRuinPoints.offset), 200);
  plant_structure(m, 7, 22, 0x3030);
  EXPECT_EQ(ch::habitable(m, 7).error(), EngineError::unported_callee("BatimentHabitable", 0x41CD62));
}

TEST(Structures, FirstLiveStructureSkipsEmptySlots) {
  MemoriaJogo m = game_image();
  // Slot 3 matches type and owner but has status 0, so it is passed over; slot 8 then goes to
  // player 2, which leaves 9 as player 1's first. 0xFFFF means that none was found.
  for (const u32 s : {3u, 8u, 9u}) {
    plant_structure(m, s, 2, 0x0101);
    put8(m, structure_record(s) + ov_core::structure::kOwner.offset, 1);
    put8(m, structure_record(s) + ov_core::structure::kStatus.offset, s == 3 ? 0 : 5);
  }
  put8(m, structure_record(8) + ov_core::structure::kOwner.offset, 2);
  EXPECT_EQ(*ch::first_live_structure(m, 2, 1), 9);
  EXPECT_EQ(*ch::first_live_structure(m, 2, 2), 8);
  EXPECT_EQ(*ch::first_live_structure(m, 18, 1), 0xFFFF);
}

TEST(Structures, BagTakeRefusesAThirtyFirstEntry) {
  MemoriaJogo m = game_image();
  // 30 entries fill the bag completely, and the capacity word at + 102 is the last one in its 104
  // bytes. A further entry would spill into the neighbouring fields, so it must fail without
  // writing.
  ASSERT_TRUE(ch::bag_init(m, 0x500000, 30).has_value());
  for (u16 i = 0; i < 30; ++i) ASSERT_TRUE(ch::bag_take(m, 0x500000, 6, i).has_value());
  EXPECT_EQ(get16(m, 0x500000 + 102), 30);
  const MemoriaJogo before = m;
  EXPECT_EQ(ch::bag_take(m, 0x500000, 6, 30).error(), EngineError::unported_callee("bag_take full bag", 0x41CC70));
  EXPECT_EQ(m, before);
}

// A player with a type-2 structure at 0x0A0A on a 16 × 16 map, and the
// balloon record as a new mission leaves it.
MemoriaJogo balloon_scene(u32 player) {
  MemoriaJogo m = ov_test::unit::world(16, 16);
  plant_structure_type(m, 2, 2, 2);
  plant_structure(m, 40, 2, 0x0A0A);
  put8(m, structure_record(40) + ov_core::structure::kOwner.offset, player);
  put8(m, structure_record(40) + ov_core::structure::kStatus.offset, 5);
  // A balloon record takes 8 bytes per player: the port count at +0, the unit at +4 and its edge
  // cell at +6. This 32-bit write sets the unit to 0xFFFF, meaning none, and the cell to 0.
  put32(m, ov_core::memory_map::kBalloons + 8 * player + 4, 0xFFFF);
  // A fixed seed makes the random choices repeat from run to run.
  put32(m, ov_core::memory_map::kRandomSeed, 12345);
  // Human players: the computer opponents hear nothing of the balloon.
  put32(m, ov_common::session_addresses::kPlayerRecords, 0x500800);
  for (u32 p = 0; p < 5; ++p) put8(m, 0x500800 + 20 * p + 1, 1);
  return m;
}

TEST(Balloon, TheFirstPortBringsABalloonTheSecondOnlyCounts) {
  MemoriaJogo m = balloon_scene(1);
  // The second call in the message runs only if the assertion fails, so a passing test has
  // registered one port, not two.
  ASSERT_TRUE(ch::balloon_init(m, 1).has_value()) << ch::balloon_init(m, 1).error().display();
  const u16 u = get16(m, ov_core::memory_map::kBalloons + 8 + 4);
  ASSERT_LT(u, 800);
  EXPECT_EQ(get8(m, unit_record(u) + ov_core::unit::kType.offset), 17);
  EXPECT_EQ(get8(m, unit_record(u) + ov_core::unit::kOwner.offset), 1);
  EXPECT_EQ(get8(m, unit_record(u) + ov_core::unit::kPlaced.offset), 1);
  EXPECT_EQ(get16(m, unit_record(u) + ov_core::unit::kCell.offset),
            get16(m, ov_core::memory_map::kBalloons + 8 + 6));  // a cell of the top row
  EXPECT_EQ(get16(m, unit_record(u) + ov_core::unit::kDestination.offset),
            *ov_core::core_routines::building_cell(m, 40) & 0xFFFFu);
  EXPECT_EQ(get16(m, ov_core::memory_map::kBalloons + 8), 1);
  // A second port: one more, the same balloon.
  ASSERT_TRUE(ch::balloon_init(m, 1).has_value());
  EXPECT_EQ(get16(m, ov_core::memory_map::kBalloons + 8), 2);
  EXPECT_EQ(get16(m, ov_core::memory_map::kBalloons + 8 + 4), u);
  // Losing one port keeps the balloon; losing the last sends it back.
  ASSERT_TRUE(ch::balloon_prepare_exit(m, 1).has_value());
  EXPECT_EQ(get16(m, ov_core::memory_map::kBalloons + 8), 1);
  EXPECT_EQ(get16(m, unit_record(u) + ov_core::unit::kDestination.offset),
            *ov_core::core_routines::building_cell(m, 40) & 0xFFFFu);
  ASSERT_TRUE(ch::balloon_prepare_exit(m, 1).has_value());
  EXPECT_EQ(get16(m, ov_core::memory_map::kBalloons + 8), 0);
  EXPECT_EQ(get16(m, unit_record(u) + ov_core::unit::kDestination.offset),
            get16(m, ov_core::memory_map::kBalloons + 8 + 6));
  EXPECT_EQ(get16(m, ov_core::memory_map::kBalloons + 8 + 4), u);  // kept for the next port
  // One loss more than there were ports must leave the count at 0 and not wrap it to 65535.
  ASSERT_TRUE(ch::balloon_prepare_exit(m, 1).has_value());
  EXPECT_EQ(get16(m, ov_core::memory_map::kBalloons + 8), 0);
}

TEST(Balloon, Refusals) {
  {
    // Every unit slot taken: no balloon index 0xFFFF is ever used as a unit.
    MemoriaJogo m = balloon_scene(2);
    for (u32 u = 0; u < 800; ++u) put8(m, unit_record(u) + ov_core::unit::kState.offset, 7);
    EXPECT_EQ(ch::balloon_init(m, 2).error(),
              EngineError::unported_callee("BallonInit without a free unit slot", 0x441BF7));
  }
  {
    MemoriaJogo m = balloon_scene(2);
    // The only port now belongs to player 3, so player 2's balloon has nowhere to fly to.
    put8(m, structure_record(40) + ov_core::structure::kOwner.offset, 3);
    EXPECT_EQ(ch::balloon_init(m, 2).error(),
              EngineError::unported_callee("BallonInit destination: no live type-2/type-18 structure of the player",
                                           0x41AF07));
  }
  {
    MemoriaJogo m = balloon_scene(2);
    put16(m, ov_core::memory_map::kMapWidth, 0);
    EXPECT_EQ(ch::balloon_init(m, 2).error(), EngineError::unported_callee("BallonInit map width division", 0x441BF7));
  }
  {
    MemoriaJogo m = game_image();
    // The count says one port but no unit was ever assigned; losing that port would send off unit
    // 0xFFFF, so the call is refused.
    put16(m, ov_core::memory_map::kBalloons + 8 * 3, 1);
    put16(m, ov_core::memory_map::kBalloons + 8 * 3 + 4, 0xFFFF);
    EXPECT_EQ(ch::balloon_prepare_exit(m, 3).error(),
              EngineError::unported_callee("BallonPrepareSortie without a balloon unit", 0x441D83));
  }
}

}  // namespace

}  // namespace ownership_test
