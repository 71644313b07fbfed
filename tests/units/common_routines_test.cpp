/*
 * Calls routines by name through one entry point, with arguments and answers travelling in a
 * register set, and checks both the answered registers and the bytes left in the game image. Each
 * test builds its own image, plants units, structures, lists or tasks in it, then runs the calls.
 * Steps inside a test often share that image, so a later expectation can depend on what an earlier
 * call changed. Successful calls are unwrapped by one helper, while refusals are compared as text
 * that includes the routine's name or provider and an address.
 */
#include "units/common_routines.hpp"

#include <gtest/gtest.h>

#include "services/core_routines.hpp"
#include "support/map_fixture.hpp"
#include "support/orders_fixture.hpp"

namespace common_routines_test {

namespace {

namespace s1 = ov_core::common_routines;
namespace map = ov_test::map;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
using ov_core::state::Registers;

// The parameters run eax, edx, ecx, ebx, so a routine's ecx argument is the third one and needs a
// filler for edx. The fixed esp matters to the adjacent-cell test, which plants words just below
// it.
Registers regs(u32 eax, u32 edx = 0, u32 ecx = 0, u32 ebx = 0) {
  Registers r;
  r.eax = eax;
  r.edx = edx;
  r.ebx = ebx;
  r.ecx = ecx;
  r.esi = 0x44;
  r.esp = 0x520100;
  return r;
}

// A failed call marks the test as failed but does not stop it: the caller goes on with default
// registers, so further mismatches may follow from the first. The error text is only read when the
// expectation fails.
Registers must(const ov_core::Result<Registers>& r) {
  EXPECT_TRUE(r.has_value()) << r.error().display();
  return r.has_value() ? *r : Registers{};
}

// An unexpected success becomes "ok", which shows up as a plain text mismatch against the expected
// error.
std::string failure(const ov_core::Result<Registers>& r) { return r.has_value() ? "ok" : r.error().display(); }

// Marks the listed footprint tiles as solid. Tiles are numbered row by row from the top left, so
// in a 2 x 2 type tile 1 is top right and tile 2 bottom left.
void solid(MemoriaJogo& m, u32 type, u32 width, u32 height, std::initializer_list<u32> tiles) {
  map::plant_structure_type(m, type, width, height);
  for (const u32 t : tiles) map::put8(m, ov_core::core_routines::map_addr::kFootprints[type] + t, 1);
}

// Both bytes are written after planting, so they hold whatever the fixture put there. Status 5
// makes the structure count in searches; the cave test takes one out again by writing 0 over it.
void standing(MemoriaJogo& m, u32 index, u32 type, u32 origin, u8 owner = 0) {
  map::plant_structure(m, index, type, origin);
  map::put8(m, map::structure_record(index) + 5, 5);
  map::put8(m, map::structure_record(index) + 4, owner);
}

TEST(CoreRoutines, AUnitLivesUnlessItsSlotIsEmptyOrItIsDying) {
  auto m = map::game_image();
  struct Case {
    u32 index;
    u8 state;
    u32 eax;
  };
  // States 0 and 4 answer 0; 1, 2 and 7 answer 1. Only the low word of eax names the unit, so
  // 0xABCD0003 asks about unit 3.
  for (const Case c : {Case{799, 4, 0}, Case{799, 0, 0}, Case{799, 7, 1}, Case{3, 2, 1}, Case{0xABCD0003, 1, 1}}) {
    map::put8(m, map::unit_record(c.index & 0xFFFF) + 2, c.state);
    EXPECT_EQ(must(s1::entry(m, "EnginEstVivant", regs(c.index, 9, 9))).eax, c.eax) << c.index;
  }
  // Unit 799 was accepted above, so 800 is the first index refused.
  EXPECT_EQ(failure(s1::entry(m, "EnginEstVivant", regs(800))), "EnginEstVivant unit at 0x443dad");
}

// Header layout: head index at +0, element count at +4, element size at +8, address of the
// elements at +12.
constexpr u32 kHeader = 0x520000;
constexpr u32 kElements = 0x520040;  // 8-byte elements

// Builds the links from the back, so each element's successor is known when it is written. For {2,
// 5, 1}: 1 gets the end mark 0xFFFFFFFF, 5 points to 1, 2 points to 5, and the head becomes 2. An
// empty order leaves the end mark as head and a count of 0.
void chain(MemoriaJogo& m, std::initializer_list<u32> order) {
  map::put32(m, kHeader + 8, 8);
  map::put32(m, kHeader + 12, kElements);
  map::put32(m, kHeader + 4, static_cast<u32>(order.size()));
  u32 previous = 0xFFFFFFFF;
  for (auto it = std::rbegin(order); it != std::rend(order); ++it) {
    map::put32(m, kElements + 8 * *it, previous);
    previous = *it;
  }
  map::put32(m, kHeader, previous);
}

// Each step works on the chain the previous one left: 2 5 1, then 5 1, then 5 alone, unchanged by
// the failed search, and finally 2 5.
TEST(CoreRoutines, ListsPushAtTheHeadAndUnlinkAnywhere) {
  auto m = map::game_image();
  chain(m, {2, 5, 1});
  // The head out: its successor leads.
  auto r = must(s1::entry(m, "listUnlinkElem", regs(kHeader, 0, 2)));
  EXPECT_EQ(r.eax, 2u);
  EXPECT_EQ(r.ecx, 2u);
  EXPECT_EQ(map::get32(m, kHeader), 5u);
  EXPECT_EQ(map::get32(m, kHeader + 4), 2u);
  // The last one out: the one before it ends the chain.
  r = must(s1::entry(m, "listUnlinkElem", regs(kHeader, 0, 1)));
  EXPECT_EQ(r.eax, 1u);
  EXPECT_EQ(map::get32(m, kElements + 8 * 5), 0xFFFFFFFFu);
  // Not in the chain: nothing changes.
  r = must(s1::entry(m, "listUnlinkElem", regs(kHeader, 0, 4)));
  EXPECT_EQ(r.eax, 0xFFFFFFFFu);
  EXPECT_EQ(r.ecx, 0xFFFFFFFFu);
  EXPECT_EQ(map::get32(m, kHeader + 4), 1u);
  // Pushed back: it leads and points to the old head.
  r = must(s1::entry(m, "listDeleteElem", regs(kHeader, 0, 2)));
  // Despite its name, listDeleteElem is the push: the count rises from 1 to 2.
  EXPECT_EQ(r.eax, 2u);
  EXPECT_EQ(map::get32(m, kHeader), 2u);
  EXPECT_EQ(map::get32(m, kElements + 16), 5u);
  EXPECT_EQ(map::get32(m, kHeader + 4), 2u);
}

TEST(CoreRoutines, AnUnlinkOnACyclicChainStopsInsteadOfWalkingForever) {
  auto m = map::game_image();
  chain(m, {2, 5, 1});
  map::put32(m, kElements + 8, 5);  // 1 leads back to 5
  // The walk goes 2, 5, 1, 5, 1 and so on, meeting neither element 7 nor the end mark, so only a
  // check for cycles can end it.
  EXPECT_EQ(failure(s1::entry(m, "listUnlinkElem", regs(kHeader, 0, 7))), "listUnlinkElem cyclic list at 0x47d11a");
  // An element met before the cycle closes is still found.
  EXPECT_EQ(must(s1::entry(m, "listUnlinkElem", regs(kHeader, 0, 1))).eax, 1u);
}

// Task records are 96 bytes apart. Waking task 3 clears its byte at +94, sets the one at +95,
// zeroes the word at +20 and leaves the value passed in ecx at +84; ecx then comes back holding
// the task index.
TEST(CoreRoutines, ATaskWakesWithItsResult) {
  auto m = map::game_image();
  const u32 task = 0x512320 + 96 * 3;
  map::put8(m, task + 94, 1);
  map::put32(m, task + 20, 40);
  const auto r = must(s1::entry(m, "iaProbReturnTo", regs(3, 0, 0xFFFFFFFF)));
  EXPECT_EQ(r.eax, task);
  EXPECT_EQ(r.ecx, 3u);
  EXPECT_EQ(map::get8(m, task + 94), 0u);
  EXPECT_EQ(map::get8(m, task + 95), 1u);
  EXPECT_EQ(map::get32(m, task + 20), 0u);
  EXPECT_EQ(map::get32(m, task + 84), 0xFFFFFFFFu);
}

TEST(CoreRoutines, MountainsAreTerrainWords477To607) {
  auto m = map::game_image();
  struct Case {
    u16 word;
    u32 eax;
  };
  // The low byte of the answer is the verdict and the next byte keeps the terrain word's high
  // byte: 477 is 0x1DD and gives 0x101, while 608 is 0x260 and gives 0x200. Callers must therefore
  // test the low byte, not all of eax.
  for (const Case c : {Case{0x1DD, 0x101}, Case{0x260, 0x200}, Case{0x25F, 0x201}, Case{476, 0x100}, Case{0, 0}}) {
    map::put16(m, map::kTileLayer + 2 * 0x0304, c.word);
    EXPECT_EQ(must(s1::entry(m, "TerrainEstMontagne", regs(0xFFFF0304))).eax, c.eax) << c.word;
  }
}

// Footprints are 3 x 2 from (10, 4): rows at 0x40A..0x40C and 0x50A..0x50C.
TEST(CoreRoutines, TheStructureOnACellIsTheLowestWhoseFootprintHoldsIt) {
  auto m = map::game_image();
  map::plant_structure_type(m, 4, 3, 2);
  standing(m, 6, 4, 0x040A);
  standing(m, 2, 4, 0x050B);  // overlaps structure 6's lower row
  map::plant_structure_type(m, 7, 0, 2);
  standing(m, 1, 7, 0x040A);  // a type without width covers nothing
  struct Case {
    u16 cell;
    u32 eax;
  };
  // 0x050C lies in both footprints, so index 2 wins over 6, while 0x050A belongs to 6 alone.
  // 0x040D and 0x0409 sit just right and left of the upper row and answer 0xFFFF, meaning no
  // structure.
  for (const Case c : {Case{0x040A, 6}, Case{0x050C, 2}, Case{0x050A, 6}, Case{0x040D, 0xFFFF}, Case{0x060D, 2},
                       Case{0x0409, 0xFFFF}}) {
    EXPECT_EQ(must(s1::entry(m, "ChercheCaseBatiment", regs(c.cell))).eax, c.eax) << c.cell;
  }
}

// The rows are compared on cell numbers: a footprint at the map's right edge
// runs on into the next row's first cells.
TEST(CoreRoutines, AFootprintRunsOnAcrossTheRightEdgeLegacyBehaviour) {
  auto m = map::game_image();
  map::plant_structure_type(m, 4, 3, 2);
  // From column 254 a width of 3 covers 0x07FE..0x0800 and, a row on, 0x08FE..0x0900; the last
  // cell of each run is in column 0.
  standing(m, 9, 4, 0x07FE);
  EXPECT_EQ(must(s1::entry(m, "ChercheCaseBatiment", regs(0x0800))).eax, 9u);
  EXPECT_EQ(must(s1::entry(m, "ChercheCaseBatiment", regs(0x0900))).eax, 9u);
}

TEST(CoreRoutines, AStructuresCellCarriesABitOfItsIndexAboveItLegacyBehaviour) {
  auto m = map::game_image();
  standing(m, 1, 4, 0x1234);
  standing(m, 950, 4, 0x0102);
  // For index 1 the product with 69 stays below 0x10000, so nothing is carried into the upper half
  // and the bare origin cell comes back.
  EXPECT_EQ(must(s1::entry(m, "GetCaseIndiceBatiment", regs(1))).eax, 0x1234u);
  EXPECT_EQ(must(s1::entry(m, "GetCaseIndiceBatiment", regs(950))).eax, 0x10102u);  // 950 × 69 = 0x1000E
  EXPECT_EQ(failure(s1::entry(m, "GetCaseIndiceBatiment", regs(1000))), "GetCaseIndiceBatiment index at 0x41aac4");
}

// A 2 x 2 type whose top-left tile is open: from (9, 4) the first solid
// neighbour, rows first, is (10, 5)... unless (10, 4) is solid.
TEST(CoreRoutines, TheAdjacentCellIsTheFirstSolidNeighbourRowsFirst) {
  auto m = map::game_image();
  solid(m, 5, 2, 2, {1, 2, 3});
  standing(m, 3, 5, 0x040A);
  // Has to match the esp set by regs. The upper half of the answer is built from the two words
  // planted below it, 0x12 as the top byte and 0x34 as the next, so the full result is 0x1234050A.
  const u32 esp = 0x520100;
  map::put16(m, esp - 26, 0x12);
  map::put16(m, esp - 34, 0x34);
  // From (9, 4): (10, 3) no, (10, 4) open tile, (10, 5) solid: dy = +1, dx = +1.
  auto r = must(s1::entry(m, "BatimentGetCaseAdjacent", regs(3, 0, 0x0409)));
  EXPECT_EQ(r.eax & 0xFFFF, 0x050Au);
  EXPECT_EQ(r.eax, (0x0409u + 0x100u + 1u + 0x12000000u + 0x340000u));
  // From (12, 3): (11, 2) .. (11, 4): (11, 4) is tile 1, dy = +1, dx = -1.
  r = must(s1::entry(m, "BatimentGetCaseAdjacent", regs(3, 0, 0x030C)));
  EXPECT_EQ(r.eax & 0xFFFF, 0x040Bu);
  // Far away: none.
  EXPECT_EQ(must(s1::entry(m, "BatimentGetCaseAdjacent", regs(3, 0, 0x2020))).eax, 0xFFFFu);
  // Found, but no stack to take the upper half from.
  auto no_stack = regs(3, 0, 0x0409);
  no_stack.esp = 0;
  EXPECT_EQ(failure(s1::entry(m, "BatimentGetCaseAdjacent", no_stack)),
            "BatimentGetCaseAdjacent stack residue at 0x423997");
  EXPECT_EQ(failure(s1::entry(m, "BatimentGetCaseAdjacent", regs(1000, 0, 0x0409))),
            "BatimentGetCaseAdjacent index at 0x423a6b");
}

TEST(CoreRoutines, ABuildersPlaceComesFromTheTypesOffset) {
  auto m = map::game_image();
  struct Case {
    u32 eax;
    u32 out;
  };
  // Read as a cell offset, 0x201 is two rows and one column. 0xFFFFFF01 still gets an offset of
  // its own, unlike 22, which gets 0.
  for (const Case c : {Case{0, 0x201}, Case{0xFFFFFF01, 0x300}, Case{17, 0x001}, Case{21, 0x100}, Case{22, 0}}) {
    EXPECT_EQ(must(s1::entry(m, "BatimentGetDecalageConstruction", regs(c.eax))).eax, c.out) << c.eax;
  }
}

TEST(CoreRoutines, ACaveIsPreferredToANearerSanctuary) {
  auto m = map::game_image();
  solid(m, 2, 1, 1, {0});
  solid(m, 3, 1, 1, {0});
  standing(m, 4, 2, 0x0506, 1);  // sanctuary beside the cell
  standing(m, 5, 3, 0xF0F0, 1);  // cave across the map
  standing(m, 6, 3, 0x0505, 2);  // another player's cave
  // The cell goes in eax and the player in ecx. Structure 6 stands on the very cell asked about
  // but belongs to player 2, so player 1 gets the distant cave 5.
  const Registers r = must(s1::entry(m, "ChercheBatimentProximiteCaveOuSanctuaire", regs(0x0505, 0, 1)));
  EXPECT_EQ(r.eax, 5u);
  EXPECT_EQ(r.ecx, 1000u);
  // Without caves, the nearest sanctuary; ties keep the lower index.
  map::put8(m, map::structure_record(5) + 5, 0);
  standing(m, 7, 2, 0x0504, 1);
  standing(m, 8, 2, 0x0406, 1);
  // Structures 4 and 7 are both one column away and 8 is diagonal, so 4 wins the tie. Player 3
  // owns nothing and gets 0xFFFF.
  EXPECT_EQ(must(s1::entry(m, "ChercheBatimentProximiteCaveOuSanctuaire", regs(0x0505, 0, 1))).eax, 4u);
  EXPECT_EQ(must(s1::entry(m, "ChercheBatimentProximiteCaveOuSanctuaire", regs(0x0505, 0, 3))).eax, 0xFFFFu);
}

TEST(CoreRoutines, AVoiceOverReleasesTheRunningVoiceThenPlays) {
  auto m = map::game_image();
  ov_test::orders::capture_sounds(m);
  const u32 handle = map::structure_record(12) + 256;
  struct Case {
    u32 variant;
    u32 word;
  };
  // Variants 1 and 6 have words of their own; 0, 7 and 0xAB0009 come back shifted up by 8 bits,
  // the last without its 0xAB.
  for (const Case c : {Case{1, 0x00010300}, Case{6, 0x00020200}, Case{0, 0}, Case{7, 0x700}, Case{0xAB0009, 0x900}}) {
    const auto before = ov_test::orders::sounds(m).size();
    const Registers r = must(s1::entry(m, "VoixOffAsk", regs(12, 0x3344, c.variant, 0xAABBCCDD)));
    EXPECT_EQ(r.edx, handle);
    EXPECT_EQ(r.ecx, c.word);
    EXPECT_EQ(r.eax, 65u);  // a captured request answers its eax
    const auto sounds = ov_test::orders::sounds(m);
    // Captured requests pile up across the loop, hence the offset; the size must be asserted
    // before the two new entries are indexed.
    ASSERT_EQ(sounds.size(), before + 2);
    // The release carries the variant unmasked and ebx with its low byte replaced, 0xAABBCCDD
    // becoming 0xAABBCC44, whereas the play request carries the derived word.
    const std::array<u32, 8> stop = {0x41A1D3, 0, handle, c.variant, 0, 0xAABBCC44, 0, 0};
    const std::array<u32, 8> play = {0x41A221, 1, 65, c.word, handle, 0x44, 1, 256};
    EXPECT_EQ(sounds[before], stop);
    EXPECT_EQ(sounds[before + 1], play);
  }
  EXPECT_EQ(failure(s1::entry(m, "VoixOffAsk", regs(1000))), "VoixOffAsk structure at 0x41a1b5");
}

// Names must match exactly: one letter short or a different case in the first letter fails just
// like an unrelated name.
TEST(CoreRoutines, OtherNamesFailWithTheEntrysOwnText) {
  auto m = map::game_image();
  for (const char* name : {"EnginEstVivan", "enginEstVivant", "BagPrend", "iagVilleSendMessage", ""}) {
    EXPECT_EQ(failure(s1::entry(m, name, regs(1))), "S1 Core provider at 0x45315f") << name;
  }
}

}  // namespace

}  // namespace common_routines_test
