/*
 * Checks the table that takes a routine's name and a set of registers to the body that runs it.
 * The tests call a body directly, then through cs::entry, and compare the registers that come
 * back. The form of a key decides what happens to them: an ":effects" key usually returns the
 * caller's registers with esp raised, an ":AX" or ":AL" key puts a result into eax, and a plain
 * name passes on what its own entry gives. raised() stands for the 4 bytes a return takes off the
 * stack.
 */
#include "support/routine_dispatch.hpp"
#include "support/results.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "data/text.hpp"
#include "structures/ownership.hpp"
#include "support/map_fixture.hpp"
#include "units/bags.hpp"
#include "units/cell_search.hpp"
#include "units/entering.hpp"
#include "units/structure_exits.hpp"

namespace routine_dispatch_test {

namespace {

using ov_core::EngineError;
using ov_core::Result;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
using ov_core::state::Registers;
namespace cs = ov_core::routine_dispatch;
namespace fx = ov_test::map;

// The order is eax, ecx, edx, edi, not the order of the fields. ebx, esi and ebp get values easy
// to recognise, so a body that disturbs them makes the comparison of whole register sets fail.
Registers regs(u32 eax, u32 ecx = 0, u32 edx = 0, u32 edi = 0) {
  Registers r;
  r.eax = eax;
  r.edx = edx;
  r.ebx = 0xB0B0B0B0;
  r.ecx = ecx;
  r.esi = 0x51515151;
  r.edi = edi;
  r.ebp = 0xE0E0E0E0;
  r.esp = 0x4F0000;
  return r;
}

Registers raised(Registers r) {
  r.esp += 4;
  return r;
}

TEST(RoutineDispatcher, EveryKeyReachesItsBody) {
  std::vector<std::string_view> keys(cs::keys().begin(), cs::keys().end());
  ASSERT_FALSE(keys.empty());
  // The keys are sorted first because adjacent_find compares neighbours only.
  std::sort(keys.begin(), keys.end());
  // No key is answered twice.
  EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end());

  // Unit 3 standing on a small map with a structure 7 of type 2.
  for (const std::string_view key : keys) {
    // A new image for each key, since a body may change the game and so affect the next one.
    MemoriaJogo m = fx::game_image();
    fx::plant_structure_type(m, 2, 5, 4);
    fx::plant_structure(m, 7, 2, 0x1010);
    // The same registers serve every key: structure 7 in eax, 1 in ecx and unit 3 in edi.
    const Registers in = regs(7, 1, 0, 3);
    const Result<Registers> r = cs::entry(m, key, in);
    if (r.has_value()) {
      // A unit state step leaves esp as it was; a routine that gives nothing
      // back leaves every register but esp, which rises by 4.
      const bool register_entry =
          key == "EnginNextEtape:state1:effects" || key == "EnginInfligeDegat:effects" || key == "InfligeDegat:effects";
      const bool gives_value = key == "StockeAction:effects" || key == "DeplaceEngin:effects";
      // These keys give back registers of their own, so it is enough here that they were found and
      // succeeded.
      if (register_entry || gives_value) continue;
      // This has to be asked before the ":effects" ending, because a unit state key can have that
      // ending too and would then be expected to raise esp.
      if (key.starts_with("EnginNextEtape:")) {
        EXPECT_EQ(*r, in) << key;
      } else if (key.ends_with(":effects")) {
        EXPECT_EQ(*r, raised(in)) << key;
      }
      continue;
    }
    // A body may well fail on so small an image. That is accepted as long as the key was known and
    // the error does not merely repeat the key.
    EXPECT_NE(r.error().kind(), EngineError::Kind::UnknownRoutine) << key;
    EXPECT_NE(r.error().name(), key) << "a built body stands in for nothing: " << key;
  }
}

TEST(RoutineDispatcher, OnlyWholeExactKeysMatch) {
  MemoriaJogo m = fx::game_image();
  using namespace std::string_view_literals;
  // The sv suffix keeps the zero byte in "BagPrend\0", making it nine characters long. As a plain
  // C string it would end at the zero and match "BagPrend".
  for (const std::string_view key :
       {"BagPren"sv, "ChercheBatimentProximiteCaveOuSanctuaireX"sv, "BagPrend\0"sv, "bagprend"sv, "BAGPREND"sv,
        "BagPrend:effects"sv, "EnginNextEtape:7:effects"sv, "TextGetMessag"sv, ""sv}) {
    const Result<Registers> r = cs::entry(m, key, regs(0));
    ASSERT_FALSE(r.has_value()) << key;
    EXPECT_EQ(r.error(), EngineError::unknown_routine(0)) << key;
  }
  // The shortest and the longest keys are answered.
  EXPECT_NE(ov_test::shown(cs::entry(m, "BagPrend", regs(0))), EngineError::unknown_routine(0).display());
  const Result<Registers> longest = cs::entry(m, "ChercheBatimentProximiteCaveOuSanctuaire", regs(0));
  // Whether the body succeeds on this image does not matter; only an answer of unknown routine
  // would be wrong.
  if (!longest.has_value()) {
    EXPECT_NE(longest.error().kind(), EngineError::Kind::UnknownRoutine);
  }
}

MemoriaJogo exit_image() {
  MemoriaJogo m = fx::game_image();
  fx::plant_structure_type(m, 2, 5, 4);
  fx::plant_structure(m, 7, 2, 0x1010);
  // Every cell is blocked and then 0x1213 alone is opened, so a search for an exit has one
  // possible answer.
  for (u32 c = 0; c < 0x10000; ++c) fx::put8(m, fx::kCollisionMap + c, 1);
  fx::put8(m, fx::kCollisionMap + 0x1213, 0);
  // regs() sets esp to 0x4F0000, and this word lies 30 bytes below it. It returns as the upper
  // half of eax: 5 and the cell 0x1213 make 0x00051213.
  fx::put16(m, 0x4F0000 - 30, 5);
  return m;
}

TEST(RoutineDispatcher, ANameAloneAndItsSuffixedKeyGoToDifferentBodies) {
  MemoriaJogo m = exit_image();
  // By name: the vision entry's own registers, esp raised on top of what it gives.
  const Registers in = regs(0xAB0007);
  const Result<Registers> direct = ov_core::structure_exits::exit_cell_registers(m, in);
  ASSERT_TRUE(direct.has_value()) << direct.error().display();
  const Result<Registers> named = cs::entry(m, "RechercheDecalageSortie", in);
  ASSERT_TRUE(named.has_value()) << ov_test::shown(named);
  EXPECT_EQ(*named, raised(*direct));
  EXPECT_EQ(named->eax, 0x00051213u);

  // With ":AX": the exit cell of structure ax, 16 bits, the upper half cleared.
  const Result<Registers> ax = cs::entry(m, "RechercheDecalageSortie:AX", in);
  ASSERT_TRUE(ax.has_value()) << ov_test::shown(ax);
  // Apart from eax and the raised esp, the ":AX" form must hand back the caller's registers
  // untouched, whereas the plain name returns those of its own body.
  Registers want = raised(in);
  want.eax = 0x1213;
  EXPECT_EQ(*ax, want);
}

TEST(RoutineDispatcher, ResultsGoBackIntoTheRegistersByForm) {
  MemoriaJogo m = exit_image();
  fx::put8(m, fx::kCollisionMap + 0x1213, 0);
  const u32 centre = *ov_core::entering::central_offset(m, 7);
  struct Case {
    std::string_view key;
    Registers in;
    u32 eax;
  };
  // In the first row edi is 0x12345678, so its upper half, 0x1234, lands above the centre cell. In
  // the last two rows the low halves are equal and only the upper ones decide: equal words give 1,
  // and 0xABCD0002 against 0x00000002 gives 0.
  const Case cases[] = {
      // The upper half from word 5 whatever eax held, the lower from the body.
      {"GetCaseCentrale", regs(0xFFFF0007, 0, 0, 0x12345678), 0x12340000u + centre},
      // ":AL" rows clear bits 8 to 31; the alliance test takes whole words.
      {"Chemin:allied:AL", regs(0xABCD0002, 0xABCD0002), 1},
      {"Chemin:allied:AL", regs(0xABCD0002, 0x00000002), 0},
  };
  for (const Case& c : cases) {
    const Result<Registers> r = cs::entry(m, c.key, c.in);
    ASSERT_TRUE(r.has_value()) << c.key << ": " << ov_test::shown(r);
    Registers want = raised(c.in);
    want.eax = c.eax;
    EXPECT_EQ(*r, want) << c.key;
  }
}

TEST(RoutineDispatcher, PassabilityKeepsTheUpperBitsOfEax) {
  MemoriaJogo m = exit_image();
  for (const u32 cell : {0x1213u, 0x3030u}) {
    const Result<bool> pass = ov_core::cell_search::passable(m, 3, cell);
    ASSERT_TRUE(pass.has_value()) << pass.error().display();
    // Both registers carry extra upper bits. Those of ecx must not disturb the cell, and those of
    // eax must still be there afterwards, with the unit number 3 replaced by 1 or 0.
    const Registers in = regs(0xABCD0003, 0x77770000u | cell);
    const Result<Registers> r = cs::entry(m, "EnginPeutPasser:search:AL", in);
    ASSERT_TRUE(r.has_value()) << ov_test::shown(r);
    Registers want = raised(in);
    want.eax = 0xABCD0000u | (*pass ? 1u : 0u);
    EXPECT_EQ(*r, want) << cell;
  }
}

TEST(RoutineDispatcher, ForwardedEntriesKeepTheirAnswer) {
  // Two equal images, one for the direct calls and one for the dispatched ones, so neither side
  // sees what the other has changed. Both go through the same calls in the same order.
  MemoriaJogo a = exit_image();
  MemoriaJogo b = exit_image();
  // Form F: what the bag routine gives back, esp raised by four more.
  const Registers in = regs(3, 0, 0, 0);
  const Result<Registers> bag = ov_core::bags::body(a, "BagGetNbContenu", in);
  const Result<Registers> via = cs::entry(b, "BagGetNbContenu", in);
  ASSERT_EQ(bag.has_value(), via.has_value()) << ov_test::shown(via);
  if (bag.has_value()) {
    EXPECT_EQ(*via, raised(*bag));
  }

  // Form P: the text table's answer as it is, error included.
  const Result<Registers> text = ov_core::text::get_registers(a, in);
  const Result<Registers> text_via = cs::entry(b, "TextGetMessage", in);
  ASSERT_EQ(text.has_value(), text_via.has_value());
  if (text.has_value()) {
    // No raised() here: this form hands the answer on without touching esp.
    EXPECT_EQ(*text_via, *text);
  } else {
    EXPECT_EQ(text_via.error(), text.error());
  }

  // "InitBatimentPlayer" answers as the ownership entry does; with ":effects"
  // the caller's own registers come back.
  const Registers own_in = regs(7, 0, 0, 0);
  const Result<Registers> own = ov_core::ownership::init_player(a, own_in);
  const Result<Registers> own_via = cs::entry(b, "InitBatimentPlayer", own_in);
  ASSERT_EQ(own.has_value(), own_via.has_value()) << ov_test::shown(own_via);
  if (own.has_value()) {
    EXPECT_EQ(*own_via, *own);
  }
  // A third image, because a and b have already been through this routine.
  MemoriaJogo c = exit_image();
  const Result<Registers> effects = cs::entry(c, "InitBatimentPlayer:effects", own_in);
  ASSERT_EQ(effects.has_value(), own.has_value()) << ov_test::shown(effects);
  if (effects.has_value()) {
    EXPECT_EQ(*effects, raised(own_in));
  }
}

// A structure index out of range is caught by the body, and its error must reach the caller
// unchanged and not as an unknown routine.
TEST(RoutineDispatcher, AFailingBodyGivesItsOwnError) {
  MemoriaJogo m = exit_image();
  const Result<Registers> r = cs::entry(m, "BatimentModifyMap:effects", regs(1000, 1));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), EngineError::unported_callee("BatimentModifyMap structure index", 0x419E97));
  const Result<Registers> exit = cs::entry(m, "RechercheDecalageSortie:AX", regs(0xFFFF));
  ASSERT_FALSE(exit.has_value());
  EXPECT_EQ(exit.error(), EngineError::unported_callee("RechercheDecalageSortie structure index", 0x41D23D));
}

}  // namespace

}  // namespace routine_dispatch_test
