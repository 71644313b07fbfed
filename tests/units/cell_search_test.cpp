/*
 * Checks the searches that walk square rings of cells around a centre, and the passage and
 * blocking tests that decide whether a unit may enter a cell or is held up by another. Scenes are
 * drawn as text, with marks turned into units or object codes, and the expected cells are looked
 * up by mark. Many routines come in two forms: a plain one that takes values and returns a cell or
 * a bool, and one that takes and returns Registers. For the second form the tests also fix the
 * leftover bits and registers, since these are part of its result. Inputs outside the accepted
 * range must come back as errors naming the routine and its address.
 */
#include "units/cell_search.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "frame/routine_table.hpp"
#include "state/memory_map.hpp"
#include "state/unit_record.hpp"
#include "support/ascii_map.hpp"
#include "support/map_fixture.hpp"

namespace cell_search_test {

namespace {

using ov_core::EngineError;
using ov_core::Result;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
using ov_core::state::Registers;
namespace cs = ov_core::cell_search;
namespace fx = ov_test::map;
namespace ascii = ov_test::ascii;

// Object codes planted by mark on a drawn scene.
void plant_objects(ascii::Scene& s, const std::map<char, u8>& codes) {
  // Writes only to the class map, and only for marks listed in codes; other marks keep what the
  // drawing gave them. A mark may stand on several cells, and all of them get the code.
  for (const auto& [mark, code] : codes) {
    for (const u16 c : s.cells(mark)) fx::put8(s.memory, fx::kClassMap + c, code);
  }
}

// The parameters follow the order eax, edx, ebx, ecx in which the routines take their arguments:
// for veget_regs these are centre, lowest code, highest code and radius. The remaining registers
// get distinct values, and esp can be chosen because free_field reads words below it.
Registers regs(u32 eax, u32 edx, u32 ebx, u32 ecx, u32 esp = 0x4F0000) {
  Registers r;
  r.eax = eax;
  r.edx = edx;
  r.ebx = ebx;
  r.ecx = ecx;
  r.esi = 0x51;
  r.edi = 0x52;
  r.ebp = 0x53;
  r.esp = esp;
  return r;
}

// The cells a search finds one after the other when each found cell is
// emptied before the next search: the order in which it visits them.
std::vector<u16> visiting_order(ascii::Scene& s, u16 centre, u32 radius, u8 code) {
  // Each search starts again from the centre, and the loop ends because every round removes one
  // match. The code must not be 0, since emptying a cell writes 0 and the same cell would be found
  // for ever. A failed search ends the loop with the order gathered so far.
  std::vector<u16> order;
  for (;;) {
    const Result<u32> found = cs::veget(s.memory, centre, radius, code, code);
    EXPECT_TRUE(found.has_value());
    if (!found || *found == cs::kNotFound) return order;
    order.push_back(static_cast<u16>(*found));
    fx::put8(s.memory, fx::kClassMap + static_cast<u16>(*found), 0);
  }
}

// A picture where the n-th cell visited carries the n-th letter.
std::string lettered(const ascii::Scene& s, const std::vector<u16>& order) {
  std::string out;
  for (u32 y = 0; y < s.height; ++y) {
    for (u32 x = 0; x < s.width; ++x) {
      const u16 c = static_cast<u16>(x + 256 * y);
      char ch = s.rows[y][x];
      // The n-th visited cell gets 'a' + n, counted from zero, so the picture is readable for up
      // to 26 cells; a 5 by 5 scene without its centre needs 24, 'a' to 'x'. Cells that were not
      // visited, such as the centre, keep their drawn mark.
      for (std::size_t i = 0; i < order.size(); ++i) {
        if (order[i] == c) ch = static_cast<char>('a' + i);
      }
      out += ch;
    }
    out += '\n';
  }
  return out;
}

// --- ChercheVeget ------------------------------------------------------------------------------------

TEST(ChercheVeget, RingsAreWalkedEdgeByEdge) {
  ascii::Scene s = ascii::draw({"vvvvv", "vvvvv", "vv*vv", "vvvvv", "vvvvv"});
  plant_objects(s, {{'v', 12}});
  const std::vector<u16> order = visiting_order(s, s.cell('*'), 2, 12);
  // For each offset along a ring the left, right, top and bottom edges are probed in turn. Ring 1
  // begins with the upper corners a and b, goes on with left c, right d, top e and bottom f, and
  // ends with the lower corners g and h. Ring 2 repeats this from i to x. This order decides which
  // of several equally near matches wins, so changing it changes what units pick.
  EXPECT_EQ(lettered(s, order), ascii::lines({"imquj", "kaebl", "oc*dp", "sgfht", "wnrvx"}));
}

TEST(ChercheVeget, ProbesOffTheMapAreSkipped) {
  ascii::Scene s = ascii::draw({"*vv", "vvv", "vvv"});
  plant_objects(s, {{'v', 12}});
  const std::vector<u16> order = visiting_order(s, s.cell('*'), 2, 12);
  // With the centre in the top left corner, the left and top probes fall off the map, and the
  // others keep their relative order: right a, bottom b, then the corner c on ring 1. A skipped
  // probe must not end the ring.
  EXPECT_EQ(lettered(s, order), ascii::lines({"*ad", "bcf", "egh"}));
}

TEST(ChercheVeget, CentreRadiusAndRangeCases) {
  // Two matches at distance 1 (above-left and below) and one at distance 2.
  ascii::Scene s = ascii::draw({".....", ".a...", "..*..", "..b..", "....c"});
  plant_objects(s, {{'a', 40}, {'b', 41}, {'c', 42}, {'*', 7}});
  const u32 centre = s.cell('*');
  struct Case {
    const char* what;
    u32 radius;
    u8 lowest, highest;
    u32 eax;
  };
  // A match replaces only the low word, so 0xAB stays in the upper half of eax, while a miss gives
  // plain 0xFFFF with the upper half cleared. Both a and b are at distance 1, and a wins because
  // the upper corner is probed before the bottom edge. Cell c lies two columns and two rows away,
  // so only radius 2 reaches it.
  const Case cases[] = {
      {"radius 0, centre matches: the centre", 0, 7, 7, 0xAB0000 + centre},
      {"radius 0, centre does not match", 0, 40, 42, 0xFFFF},
      {"ring order settles a tie", 1, 40, 42, 0xAB0000u + s.cell('a')},
      {"range bounds are inclusive", 1, 41, 41, 0xAB0000u + s.cell('b')},
      {"radius 1 does not see distance 2", 1, 42, 42, 0xFFFF},
      {"radius 2 does", 2, 42, 42, 0xAB0000u + s.cell('c')},
  };
  for (const Case& k : cases) {
    // The whole incoming word takes part in the result.
    const Result<Registers> r = cs::veget_regs(s.memory, regs(0xAB0000 + centre, k.lowest, k.highest, k.radius));
    ASSERT_TRUE(r.has_value()) << k.what;
    EXPECT_EQ(r->eax, k.eax) << k.what;
    EXPECT_EQ(r->esp, 0x4F0000u) << k.what;
  }
}

TEST(ChercheVeget, EbxKeepsTheLastCodeProbedOnARing) {
  ascii::Scene s = ascii::draw({"...", ".*.", "..z"});
  plant_objects(s, {{'z', 77}});
  // Ring 1 ends at the bottom-right cell.
  const Result<Registers> r = cs::veget_regs(s.memory, regs(s.cell('*'), 90, 0x12345691, 1));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->eax, 0xFFFFu);
  // Of ebx, only the second byte changes: 0x56 becomes 0x4D, which is 77, the code of the cell
  // probed last. The low byte 0x91 is the highest code of the range and stays. Code 77 lies below
  // the lowest code, 90, so it is no match and the search runs to the end of the ring.
  EXPECT_EQ(r->ebx, 0x12344D91u);
  EXPECT_EQ(r->edx, 90u);
  EXPECT_EQ(r->ecx, 1u);
}

TEST(ChercheVeget, RadiusIsBoundedByTheMap) {
  ascii::Scene s = ascii::draw({"....", ".*..", "...."});
  // The largest radius accepted ends once the rings leave the map.
  const Result<u32> far = cs::veget(s.memory, s.cell('*'), 32766, 5, 5);
  ASSERT_TRUE(far.has_value());
  EXPECT_EQ(*far, 0xFFFFu);
  // One more than the largest radius is an error rather than a miss, so callers can tell a refused
  // search from one that found nothing.
  const Result<u32> refused = cs::veget(s.memory, s.cell('*'), 32767, 5, 5);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), EngineError::unported_callee("ChercheVeget radius", 0x477962));
}

TEST(ChercheVeget, ColumnsPastTheCellRangeAreOffTheMap) {
  // A map word wider than 256 columns: column 256 of row 3 would be cell 0 of
  // row 4, which holds a match; it must not be read as a neighbour.
  MemoriaJogo m = fx::game_image();
  // The width has to exceed 256 here, or the ordinary width check would already reject column 256
  // and the carry into the next row would not be tested.
  fx::put16(m, ov_core::memory_map::kMapWidth, 300);
  fx::put16(m, ov_core::memory_map::kMapHeight, 8);
  fx::put8(m, fx::kClassMap + 0x0400, 9);
  // 0x03FF is column 255 of row 3; adding one to the word gives 0x0400, which is column 0 of row
  // 4. The search must judge columns and rows separately before it combines them into a cell.
  const Result<u32> r = cs::veget(m, 0x03FF, 1, 9, 9);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, 0xFFFFu);
  // The same cell is found from inside the map.
  const Result<u32> inside = cs::veget(m, 0x0401, 1, 9, 9);
  ASSERT_TRUE(inside.has_value());
  EXPECT_EQ(*inside, 0x0400u);
}

// --- ChercheGc, TerrainEstGc, TypeEnginPeutEcraser ------------------------------------------------

TEST(ChercheGc, LooksForFieldCodesAndKeepsEdxAndEbx) {
  ascii::Scene s = ascii::draw({"a...", ".*..", "...b"});
  plant_objects(s, {{'a', 29}, {'b', 53}});
  // Cell a is at distance 1 and b at distance 2, so b can win only if code 29 is passed over. The
  // incoming upper half 0x77 does not survive, unlike in veget_regs, and edx and ebx return as
  // they came although the search needs a code range of its own.
  const Result<Registers> r = cs::field_search(s.memory, regs(0x770000 + s.cell('*'), 0xEE, 0xDD, 2));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->eax, s.cell('b'));  // code 29 is not a field of the search
  EXPECT_EQ(r->edx, 0xEEu);
  EXPECT_EQ(r->ebx, 0xDDu);
}

TEST(TerrainEstGc, CodesTwentyNineToFiftyTwo) {
  MemoriaJogo m = fx::game_image();
  // Both ends are inclusive, 29 and 52. This is not the range of the field search above, which
  // passes over 29 and accepts 53, so the two must not share their bounds. Only the low word of
  // eax names the cell, and the result replaces the whole register.
  const std::pair<u8, u32> cases[] = {{0, 0}, {28, 0}, {29, 1}, {40, 1}, {52, 1}, {53, 0}, {66, 0}};
  for (const auto& [code, expected] : cases) {
    fx::put8(m, fx::kClassMap + 0x0203, code);
    const Result<Registers> r = cs::field_test(m, regs(0xFFFF0203, 1, 2, 3));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->eax, expected) << int{code};
    EXPECT_EQ(r->edx, 1u);
  }
}

TEST(TypeEnginPeutEcraser, HeavyVehiclesOnlyAndUpperBitsKept) {
  MemoriaJogo m = fx::game_image();
  // The type is read from the low byte alone, and only that byte is replaced by the answer. So
  // 0x10C is judged as type 12 and gives 0x101, and 0xABCD0B, type 11, gives 0xABCD00. Types 12
  // and 15 answer 1, while their outer neighbours 11 and 16 answer 0.
  const std::pair<u32, u32> cases[] = {
      {0xABCD0C, 0xABCD01}, {0xABCD0F, 0xABCD01}, {0xABCD0B, 0xABCD00}, {0x10, 0}, {0x10C, 0x101}};
  for (const auto& [in, out] : cases) {
    const Result<Registers> r = cs::crushes(m, regs(in, 0, 0, 0));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->eax, out) << std::hex << in;
  }
}

TEST(SearchRows, AnsweredByTheirNamesOnly) {
  for (const char* name : {"ChercheVeget", "ChercheGc", "TerrainEstGc", "ChercheGcLibre", "TypeEnginPeutEcraser",
                           "IsDirectlyBlocking", "IsIndirectlyBlocking", "TerrainEstMontagne"}) {
    EXPECT_NE(ov_core::frame::find_row(cs::register_routines(), name), nullptr) << name;
  }
  // A lookup must match the full name in its exact case: a name cut short by a letter or with one
  // added finds no row. EnginPeutPasser is tested in this suite through cs::passage and
  // cs::passable, but it has no row in this table.
  for (const char* name : {"EnginPeutPasser", "chercheveget", "ChercheGcLibr", "ChercheVegetX", ""}) {
    EXPECT_EQ(ov_core::frame::find_row(cs::register_routines(), name), nullptr) << name;
  }
}

TEST(CellTests, MountainsAreTerrainWords477To607) {
  auto m = fx::game_image();
  struct Case {
    u16 word;
    u32 eax;
  };
  // The low byte is the answer and the next byte is left over from the terrain word. Word 607 is
  // 0x25F and gives 0x201; word 608 is 0x260 and gives 0x200. Callers must therefore test the low
  // byte, since eax is nonzero for some cells that are no mountain.
  for (const Case c : {Case{0x1DD, 0x101}, Case{0x260, 0x200}, Case{0x25F, 0x201}, Case{476, 0x100}, Case{0, 0}}) {
    // The tile layer holds two bytes a cell, hence the doubled cell number.
    fx::put16(m, fx::kTileLayer + 2 * 0x0304, c.word);
    const Result<Registers> r = cs::mountain(m, regs(0xFFFF0304, 0, 0, 0));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->eax, c.eax) << c.word;
  }
}

// --- Passage test ------------------------------------------------------------------------------------

TEST(Passage, OrdinaryUnitCases) {
  // A ground unit on a marked cell; a flyer; a unit off the map (state 14).
  ascii::Scene s =
      ascii::draw({"A.#", "F.H", "..."}, {{'A', 0, 5, 1, 7}, {'F', 1, 17, 1, 7, 0, 1}, {'H', 2, 5, 1, 14}});
  const u16 a = s.cell('A');
  const u16 wall = static_cast<u16>(a + 2);
  struct Case {
    const char* what;
    u32 unit;
    u16 cell;
    u32 klass;
    cs::Passage expected;
  };
  // The last number tells which way the answer was reached: it is the cell itself when the unit
  // already holds it on its own layer, and 1 when the collision byte had to decide. Layer 1 is the
  // ground and layer 2 the flyers'. The middle value is 0x101 for an open cell and 0x100 for a
  // closed one.
  const Case cases[] = {
      {"own cell on the ground layer, though marked", 0, a, 1, {true, 0x101, a}},
      {"an open cell", 0, static_cast<u16>(a + 1), 1, {true, 0x101, 1}},
      {"a closed cell", 0, wall, 1, {false, 0x100, 1}},
      {"own cell on the other layer: the collision byte decides", 0, a, 2, {true, 0x101, 1}},
      {"a flyer on the ground layer: the collision byte decides", 1, s.cell('F'), 1, {true, 0x101, 1}},
      {"a flyer's own cell on its layer", 1, s.cell('F'), 2, {true, 0x101, s.cell('F')}},
      {"a unit off the map holds no cell", 2, s.cell('H'), 1, {false, 0x100, 1}},
  };
  for (const Case& k : cases) {
    const Result<cs::Passage> p = cs::passage(s.memory, k.unit, k.cell, k.klass);
    ASSERT_TRUE(p.has_value()) << k.what << ": " << p.error().display();
    EXPECT_EQ(*p, k.expected) << k.what;
  }
}

TEST(Passage, LargeUnitsAndCrushing) {
  // A type-12 vehicle 'V' (2 × 2) of player 0 and, on the block one column to
  // its right, small units of other owners.
  struct Case {
    const char* what;
    u8 vehicle;
    u8 other_type;
    u8 other_owner;
    bool passable;
  };
  // Crushing needs three things at once: a vehicle of type 12 or 15, another owner, and a small
  // enough unit. Each failing case breaks one of them: type 20 is not crushed, type 5 of the same
  // owner is spared, and type 11 crushes nothing.
  const Case cases[] = {
      {"type 12 over an enemy type 5", 12, 5, 1, true},
      {"type 15 over an enemy type 22", 15, 22, 1, true},
      {"type 12 against an enemy type 20", 12, 20, 1, false},
      {"type 12 against its own owner's type 5", 12, 5, 0, false},
      {"type 11 does not crush", 11, 5, 1, false},
  };
  for (const Case& k : cases) {
    // The block one column to the right holds two of V's cells, an open one
    // and the small unit's.
    ascii::Scene s = ascii::draw({"....", ".VV.", ".VVo", "...."},
                                 {{'V', 0, k.vehicle, 0, 7}, {'o', 1, k.other_type, k.other_owner, 7}});
    const Result<bool> p = cs::passable(s.memory, 0, static_cast<u16>(s.cell('V') + 1));
    ASSERT_TRUE(p.has_value()) << k.what << ": " << p.error().display();
    EXPECT_EQ(*p, k.passable) << k.what;
  }
}

TEST(Passage, LargeUnitNeverOnTheFirstRowOrColumn) {
  ascii::Scene s = ascii::draw({"....", ".VV.", ".VV.", "...."}, {{'V', 0, 11, 0, 7}});
  // The cells are in row 0, in column 0, and in both. Cell 0x0303 below is open to the same
  // vehicle, so it is the position that closes these three.
  for (const u16 cell : {u16{0x0002}, u16{0x0200}, u16{0x0000}}) {
    const Result<bool> p = cs::passable(s.memory, 0, cell);
    ASSERT_TRUE(p.has_value());
    EXPECT_FALSE(*p) << cell;
  }
  const Result<bool> open = cs::passable(s.memory, 0, 0x0303);
  ASSERT_TRUE(open.has_value());
  EXPECT_TRUE(*open);
}

TEST(Passage, RefusesUnknownTypesAndIndicesPastTheTable) {
  ascii::Scene s = ascii::draw({"A.."}, {{'A', 3, 5, 0, 7}});
  // The scene is drawn with an ordinary type and the record changed afterwards, so only the
  // passage test meets type 26. It has to report the type instead of treating the cell as closed.
  fx::put8(s.memory, fx::unit_record(3) + ov_core::unit::kType.offset, 26);
  const Result<bool> bad_type = cs::passable(s.memory, 3, 1);
  ASSERT_FALSE(bad_type.has_value());
  EXPECT_EQ(bad_type.error(), EngineError::unported_callee("EnginPeutPasser search type", 0x442668));
  // Index 0xFFFF (nobody) names no unit record.
  for (const u32 unit : {800u, 0xFFFFu}) {
    const Result<bool> nobody = cs::passable(s.memory, unit, 1);
    ASSERT_FALSE(nobody.has_value());
    EXPECT_EQ(nobody.error(), EngineError::unported_callee("EnginPeutPasser unit outside unit table", 0x442668));
  }
}

// --- ChercheGcLibre ----------------------------------------------------------------------------------

TEST(ChercheGcLibre, RadiusOneIsTheCentreOnly) {
  ascii::Scene s = ascii::draw({".f.", "fAf", ".f."}, {{'A', 0, 5, 0, 7}});
  plant_objects(s, {{'f', 30}});
  const u16 a = s.cell('A');
  // The radius counts the centre as its first ring, unlike in veget, where radius 1 already takes
  // in the eight neighbours. Here radius 1 misses all four adjacent fields and radius 2 finds
  // them.
  const Result<u16> one = cs::free_gc(s.memory, a, 1, 0);
  ASSERT_TRUE(one.has_value());
  EXPECT_EQ(*one, 0xFFFF);
  const Result<u16> two = cs::free_gc(s.memory, a, 2, 0);
  ASSERT_TRUE(two.has_value());
  EXPECT_EQ(*two, static_cast<u16>(a - 1));  // the left edge comes before the top
  // A field under the unit itself is free to it.
  fx::put8(s.memory, fx::kClassMap + a, 53);
  const Result<u16> centre = cs::free_gc(s.memory, a, 1, 0);
  ASSERT_TRUE(centre.has_value());
  EXPECT_EQ(*centre, a);
}

TEST(ChercheGcLibre, ClosedFieldsAreSkipped) {
  ascii::Scene s = ascii::draw({"@...", "..A.", "...g", "...."}, {{'A', 0, 5, 0, 7}});
  plant_objects(s, {{'@', 31}, {'g', 31}});
  const Result<u16> r = cs::free_gc(s.memory, s.cell('A'), 3, 0);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, s.cell('g'));
}

TEST(ChercheGcLibre, NamedFormResults) {
  // Where the found cell lies decides how eax is built.
  struct Case {
    const char* what;
    std::vector<std::string> rows;
    u32 esp;
    u32 eax;  // expected, with the found cell's mark replaced below
  };
  // Only the low word of eax is the found cell. The upper half is 0x1111 for a match on the left
  // edge and 0x2222 on the right, both read from the stack, while the top and bottom edges keep
  // the incoming 0xAB. The bottom case needs no stack word, which is why it works with esp 0.
  const Case cases[] = {
      {"left edge: upper half from the caller's frame", {"....", "g*..", "...."}, 0x4F0000, 0x11110000},
      {"right edge: another word of that frame", {"....", ".*g.", "...."}, 0x4F0000, 0x22220000},
      {"top edge: the incoming word plus the offset", {".g..", ".*..", "...."}, 0x4F0000, 0x00AB0000},
      {"bottom edge, even with esp 0", {"....", ".*..", ".g.."}, 0, 0x00AB0000},
  };
  for (const Case& k : cases) {
    ascii::Scene s = ascii::draw(k.rows, {{'*', 4, 5, 0, 7}});
    plant_objects(s, {{'g', 40}});
    // The two words lie 42 and 38 bytes below the esp passed in. They have different values so
    // that each edge shows which of them it used.
    fx::put16(s.memory, 0x4F0000 - 42, 0x1111);
    fx::put16(s.memory, 0x4F0000 - 38, 0x2222);
    const Result<Registers> r = cs::free_field(s.memory, regs(0xAB0000u + s.cell('*'), 4, 0x99, 2, k.esp));
    ASSERT_TRUE(r.has_value()) << k.what << ": " << r.error().display();
    EXPECT_EQ(r->eax, k.eax + s.cell('g')) << k.what;
    EXPECT_EQ(r->ebx, 0x99u) << k.what;
    EXPECT_EQ(r->esp, k.esp) << k.what;
    // The passage test's working words.
    EXPECT_EQ(r->edx, 0x101u) << k.what;
    EXPECT_EQ(r->ecx, 1u) << k.what;
  }
}

TEST(ChercheGcLibre, RefusesAnEmptyStackAndAHugeRadius) {
  ascii::Scene s = ascii::draw({"....", "g*..", "...."}, {{'*', 4, 5, 0, 7}});
  plant_objects(s, {{'g', 40}});
  // The match is on the left edge, whose upper half comes from the word at esp - 42. With esp 0
  // there is no such address, so the call fails although a field was found.
  const Result<Registers> r = cs::free_field(s.memory, regs(s.cell('*'), 4, 0, 2, 0));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), EngineError::unported_callee("ChercheGcLibre stack residue", 0x477EAD));
  const Result<Registers> huge = cs::free_field(s.memory, regs(s.cell('*'), 4, 0, 32767));
  ASSERT_FALSE(huge.has_value());
  EXPECT_EQ(huge.error(), EngineError::unported_callee("ChercheGcLibre radius", 0x477F27));
  // The plain form takes the cell as it is.
  const Result<u16> plain = cs::free_gc(s.memory, s.cell('*'), 32766, 4);
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(*plain, s.cell('g'));
}

// --- Blocking tests ----------------------------------------------------------------------------------

// The routed unit D (index 0, player 0) and another unit E (index 1), written
// straight into their records.
ascii::Scene blocking_scene(u8 d_type, u8 e_type, u8 e_owner, u8 e_direction, bool e_moving) {
  ascii::Scene s = ascii::draw({"......"});
  auto put_unit = [&](u32 i, u8 type, u8 owner, u16 cell, u16 destination, u8 wanted) {
    const u32 r = fx::unit_record(i);
    fx::put8(s.memory, r + ov_core::unit::kOwner.offset, owner);
    fx::put8(s.memory, r + ov_core::unit::kType.offset, type);
    fx::put8(s.memory, r + ov_core::unit::kState.offset, 2);
    fx::put16(s.memory, r + ov_core::unit::kCell.offset, cell);
    fx::put16(s.memory, r + ov_core::unit::kDestination.offset, destination);
    fx::put8(s.memory, r + ov_core::unit::kWantedDirection.offset, wanted);
  };
  // A unit counts as moving when its destination differs from its cell: E stands on 2 and heads
  // for 4, or for 2 itself when it is to stand still. D is always on its way from 0 to 5.
  put_unit(0, d_type, 0, 0, 5, 9);
  put_unit(1, e_type, e_owner, 2, e_moving ? 4 : 2, e_direction);
  // The blocking tests take D from this word and E from eax, so without it the routine would not
  // know who is being routed.
  fx::put16(s.memory, ov_core::memory_map::kPathRequestUnit, 0);
  return s;
}

TEST(Blocking, DirectionsCountAsSimilarWithinTwoSteps) {
  // E's wanted direction minus ecx, and whether the two count as one way.
  const std::pair<int, bool> cases[] = {{0, true},    {3, true},   {-3, true},   {14, true},  {15, true},
                                        {-14, true},  {-15, true}, {4, false},   {-4, false}, {13, false},
                                        {-13, false}, {8, false},  {-10, false}, {-12, false}};
  for (const auto& [diff, similar] : cases) {
    // Positive differences start from direction 1 and negative ones from 16, which keeps both
    // directions within 1 to 16: 15 gives wanted 16 against 1, and -15 gives wanted 1 against 16.
    const u8 wanted = static_cast<u8>(diff >= 0 ? 1 + diff : 16 + diff);
    const u32 ecx = diff >= 0 ? 1u : 16u;
    ascii::Scene s = blocking_scene(5, 5, 0, wanted, true);
    const Result<Registers> r = cs::blocks_directly(s.memory, regs(1, 7, 8, ecx));
    ASSERT_TRUE(r.has_value()) << diff;
    EXPECT_EQ(r->eax, similar ? 0x102u : 0x100u) << diff;
    EXPECT_EQ(r->ecx, ecx) << diff;
  }
}

TEST(Blocking, LevelsByFriendshipMovementAndCrushing) {
  using Routine = Result<Registers> (*)(MemoriaJogo&, const Registers&);
  struct Case {
    const char* what;
    Routine test;
    u8 d_type, e_type, e_owner;
    bool moving;
    u8 standing_switch;
    u8 alliance;  // D's owner's alliance mask
    u32 eax;
  };
  // The low byte is the level, and 0x100 is added when E is moving. Direct blocking gives 2 where
  // the indirect routine gives 1, and an enemy that D can crush lowers the direct level to 1. A
  // standing friend or ally blocks only while the switch is set; a standing enemy that cannot be
  // crushed gives 0 in either setting. The mask 0x04 is the bit of player 2, E's owner in the ally
  // case.
  const Case cases[] = {
      {"standing friend, switch set", cs::blocks_indirectly, 5, 5, 0, false, 1, 0, 1},
      {"standing friend, switch clear", cs::blocks_indirectly, 5, 5, 0, false, 0, 0, 0},
      {"standing ally, switch set", cs::blocks_directly, 5, 5, 2, false, 1, 0x04, 2},
      {"standing enemy", cs::blocks_directly, 5, 5, 2, false, 1, 0, 0},
      {"moving enemy the same way", cs::blocks_directly, 5, 5, 2, true, 0, 0, 0x102},
      {"standing enemy a heavy vehicle can crush", cs::blocks_directly, 12, 5, 2, false, 0, 0, 1},
      {"standing enemy too big to crush", cs::blocks_directly, 12, 13, 2, false, 0, 0, 0},
      {"moving enemy crushed: level 1", cs::blocks_directly, 15, 5, 2, true, 0, 0, 0x101},
  };
  for (const Case& k : cases) {
    ascii::Scene s = blocking_scene(k.d_type, k.e_type, k.e_owner, 9, k.moving);
    fx::put8(s.memory, ov_core::memory_map::kStandingAllies, k.standing_switch);
    ascii::ally(s.memory, 0, k.alliance);
    // Only the low word of eax is E's index, and the upper half does not show up in the result.
    // The 9 in ecx equals E's wanted direction, so the moving cases all go the same way.
    const Result<Registers> r = k.test(s.memory, regs(0xFFFF0001, 7, 8, 9));
    ASSERT_TRUE(r.has_value()) << k.what;
    EXPECT_EQ(r->eax, k.eax) << k.what;
  }
}

TEST(Blocking, FightingAndWorkingUnitsAreNotMoving) {
  struct Case {
    u8 type, state;
    u32 field;
    u8 value;
    u32 eax;
  };
  // E has a destination other than its cell in every row, yet some states still make it count as
  // standing, which gives 0 instead of 0x102. For types 0 and 21 in state 1 that is byte 138 set
  // to 1; type 5 with the same values keeps moving. For type 7 in state 15 it is byte 137 at 1,
  // the phase of a builder at work, while type 6 with 2 there counts as moving.
  const Case cases[] = {
      {0, 1, 138, 1, 0x000},  {0, 1, 138, 0, 0x102},  {21, 1, 138, 1, 0x000},
      {7, 15, 137, 1, 0x000}, {6, 15, 137, 2, 0x102}, {5, 1, 138, 1, 0x102},
  };
  for (const Case& k : cases) {
    ascii::Scene s = blocking_scene(5, k.type, 0, 9, true);
    fx::put8(s.memory, fx::unit_record(1) + ov_core::unit::kState.offset, k.state);
    fx::put8(s.memory, fx::unit_record(1) + k.field, k.value);
    const Result<Registers> r = cs::blocks_directly(s.memory, regs(1, 0, 0, 9));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->eax, k.eax) << int{k.type} << " " << int{k.state};
  }
}

TEST(Blocking, RefusesUnitsPastTheTable) {
  ascii::Scene s = blocking_scene(5, 5, 0, 9, false);
  // Both indices are checked against the table, E's from eax here and D's from the path request
  // word below, and both give the same error. Index 0xFFFF must be caught before any record
  // address is worked out from it.
  const Result<Registers> e = cs::blocks_directly(s.memory, regs(800, 0, 0, 9));
  ASSERT_FALSE(e.has_value());
  EXPECT_EQ(e.error(), EngineError::unported_callee("Blocking unit index", 0x42EBA4));
  fx::put16(s.memory, ov_core::memory_map::kPathRequestUnit, 0xFFFF);  // no unit is being routed
  const Result<Registers> d = cs::blocks_indirectly(s.memory, regs(1, 0, 0, 9));
  ASSERT_FALSE(d.has_value());
  EXPECT_EQ(d.error(), EngineError::unported_callee("Blocking unit index", 0x42EBA4));
}

}  // namespace

}  // namespace cell_search_test
