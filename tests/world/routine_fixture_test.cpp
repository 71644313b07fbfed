/*
 * These tests call game routines by name through fixture(), giving each a memory image, a few
 * argument words and the declared keyboard and mouse input. The answer is a flag and a 32-bit
 * word, and many routines also write to the image, so the tests check both. run() expects an
 * answer and refusal() an error. Tests plant records, pointers and map cells at fixed addresses
 * first, and often set the unused upper bits of an argument to show how much of the word a routine
 * reads. The later tests cover the list of names itself and limits that are hard to see in a whole
 * frame.
 */
#include "world/routine_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/session_addresses.hpp"
#include "frame/call_by_name.hpp"
#include "input/player_input.hpp"
#include "state/memory_map.hpp"
#include "state/player_records.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "support/input_fixture.hpp"
#include "support/unit_fixture.hpp"
#include "units/unit_step.hpp"

namespace routine_fixture_test {

namespace {

namespace fx = ov_test::unit;
namespace map = ov_test::map;
namespace input = ov_test::input;
using ov_core::EngineError;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
using ov_core::player::DeclaredInput;
using ov_core::routine_fixture::fixture;
using ov_core::routine_fixture::FixtureResult;
using ov_core::routine_fixture::FixtureWords;

// One byte for each key, at kLatches plus the key code.
constexpr u32 kLatches = ov_core::memory_map::kKeyLatches;
// The sign bit of a 16-bit key state. Widened to 32 bits it gives 0xFFFF8000, which is where the
// 0xFFFF in the answers for a held key comes from.
constexpr u32 kDown = 0x8000;
constexpr u32 kKey = 0x41;
constexpr u32 kBag = 0x4A2011;  // a bag record planted in the data area

// A key that is not listed here reads as state 0, which means up.
DeclaredInput keys(std::initializer_list<std::pair<const u32, u32>> held) {
  DeclaredInput in;
  in.keys = held;
  return in;
}

// Without mouse_valid no cursor is declared, and a routine that asks for one, such as
// GrabAllInput, is refused.
DeclaredInput cursor(u32 x, u32 y) {
  DeclaredInput in;
  in.mouse_valid = true;
  in.x = x;
  in.y = y;
  return in;
}

// On an error the test is marked as failed and an empty result is returned, so the caller can go
// on. The image is changed in place, and a test that makes several calls on one image relies on
// that.
FixtureResult run(MemoriaJogo& m, std::string_view name, FixtureWords w = {}, DeclaredInput in = {}) {
  auto r = fixture(m, name, w, std::move(in));
  EXPECT_TRUE(r.has_value()) << name << ": " << r.error().display();
  return r.has_value() ? *r : FixtureResult{};
}

// The reverse of run(). If the call succeeds after all, the failure is recorded and an error with
// address 0 goes back, so the caller still has something to compare.
EngineError refusal(MemoriaJogo& m, std::string_view name, FixtureWords w = {}, DeclaredInput in = {}) {
  auto r = fixture(m, name, w, std::move(in));
  EXPECT_FALSE(r.has_value()) << name;
  return r.has_value() ? EngineError::unported_callee("", 0) : r.error();
}

// --- Keys --------------------------------------------------------------------------------------

TEST(FixtureKeys, APressLatchesUntilTheKeyIsUpAgain) {
  // One image is used for all four calls, and their order matters: each starts from the latch the
  // one before it left.
  MemoriaJogo m = map::game_image();
  // Held: the press latches and answers 0x0101 under the sign-extended state.
  EXPECT_EQ(run(m, "KeyPressed", {kKey}, keys({{kKey, kDown}})), (FixtureResult{true, 0xFFFF0101}));
  // The state 0x8000 widens to 0xFFFF8000, and its low half is then replaced by 0x0101.
  EXPECT_EQ(map::get8(m, kLatches + kKey), 1);
  // Still held: no release yet, the latch stays.
  EXPECT_EQ(run(m, "KeyUnPressed", {kKey}, keys({{kKey, kDown | 1}})), (FixtureResult{true, 0xFFFF8000}));
  // State 0x8001 widens to 0xFFFF8001. Only the low byte is cleared for "not released", which
  // leaves 0xFFFF8000.
  EXPECT_EQ(map::get8(m, kLatches + kKey), 1);
  // Up: released once, and unlatched.
  EXPECT_EQ(run(m, "KeyUnPressed", {kKey}, keys({{kKey, 0x0301}})), (FixtureResult{true, 1}));
  EXPECT_EQ(map::get8(m, kLatches + kKey), 0);
  // The same key state now answers 0, because the latch is gone: a release is told once for each
  // press.
  EXPECT_EQ(run(m, "KeyUnPressed", {kKey}, keys({{kKey, 0x0301}})), (FixtureResult{true, 0}));
}

TEST(FixtureKeys, AKeyThatIsUpAnswersItsStateWithoutTheLowByte) {
  MemoriaJogo m = map::game_image();
  // Only the low byte of the word picks the key, so 0x141 reads key 0x41. The state 0x0301 loses
  // its low byte and comes back as 0x0300.
  EXPECT_EQ(run(m, "KeyPressed", {0x100 | kKey}, keys({{kKey, 0x0301}})), (FixtureResult{true, 0x0300}));
  EXPECT_EQ(run(m, "KeyPressed", {kKey}), (FixtureResult{true, 0}));  // a key the input does not list
  EXPECT_EQ(map::get8(m, kLatches + kKey), 0);
}

TEST(FixtureKeys, TestReleaseRefusesAKeyThatCanNeverGoUp) {
  MemoriaJogo m = map::game_image();
  // The low bit alone does not mean the key is held; only the sign bit does.
  EXPECT_EQ(run(m, "KeyTestRelease", {kKey}, keys({{kKey, 0x0001}})), (FixtureResult{true, 1}));
  // The declared state is fixed for the whole call, so waiting for a held key to go up would never
  // end. The routine is refused instead.
  EXPECT_EQ(refusal(m, "KeyTestRelease", {kKey}, keys({{kKey, kDown}})),
            EngineError::unported_callee("KeyTestRelease held declared answer does not release", 0x42C3A7));
}

TEST(FixtureKeys, KeyReadsAreLoggedOnlyWhenTheImageRecordsEverything) {
  for (const bool all : {true, false}) {
    MemoriaJogo m = map::game_image();
    m.set_record_all(all);
    run(m, "KeyPressed", {kKey}, keys({{kKey, kDown}}));
    // The runtime stays attached with what the routine logged.
    ASSERT_TRUE(m.runtime().has_value());
    // The events live in the runtime that fixture() attached to the image, so they can still be
    // read after the call has returned.
    const auto& events = m.runtime()->events;
    ASSERT_EQ(events.size(), all ? 1u : 0u);
    if (all) {
      EXPECT_EQ(events[0].kind(), ov_core::player::event_kind::kKey);
      EXPECT_EQ(events[0].site(), 0x42C348u);
      EXPECT_EQ(events[0].data(0), kKey);
    }
  }
}

// --- Mouse ---------------------------------------------------------------------------------------

TEST(FixtureMouse, GrabAllInputTakesTheDeclaredCursor) {
  MemoriaJogo m = map::game_image();
  EXPECT_EQ(refusal(m, "GrabAllInput"), EngineError::unported_callee("declared GetCursorPos", 0x474FEE));
  // The answer is the y coordinate, while both coordinates are written to the image. An x of 799
  // is accepted here; 800 is refused in a test further down.
  EXPECT_EQ(run(m, "GrabAllInput", {}, cursor(799, 599)), (FixtureResult{true, 599}));
  EXPECT_EQ(map::get16(m, ov_common::session_addresses::kCursorX), 799);
  EXPECT_EQ(map::get16(m, ov_common::session_addresses::kCursorY), 599);
}

TEST(FixtureMouse, ADragIsElevenPixelsAcrossOrMoreThanTenDown) {
  struct Case {
    // px and py go into the stored mouse copy, mx and my are the current mouse. The routine
    // compares the two.
    u16 px, py, mx, my;
    // A low byte of 1 means a drag. The high byte is left over from the coordinates: 300 is
    // 0x012C, so a drag across from 300 to 311 gives 0x0101, and 589 is 0x024D, so a drag down to
    // it gives 0x0201. A caller must therefore not test the whole word against zero.
    u32 word;
  };
  const Case cases[] = {
      {300, 200, 311, 200, 0x0101},  // 11 across: a drag, the smaller x's high byte
      {311, 200, 300, 200, 0x0101},  // either way
      {300, 200, 310, 200, 0x0000},  // 10 across is not
      {300, 600, 300, 589, 0x0201},  // 11 down: the smaller y's high byte, plus 1
      {300, 600, 300, 590, 0x0200},  // 10 down is not
      {0x1FF, 0, 0x200, 0, 0x0000},  // no move: only y's high byte
  };
  for (const Case& c : cases) {
    MemoriaJogo m = map::game_image();
    map::put16(m, ov_core::memory_map::kMouseCopyX, c.px);
    map::put16(m, ov_core::memory_map::kMouseCopyY, c.py);
    input::mouse(m, c.mx, c.my);
    EXPECT_EQ(run(m, "MouseEstDeplacer"), (FixtureResult{true, c.word})) << c.px << "," << c.py;
  }
}

TEST(FixtureMouse, MiniMapSetLockGivesNoResult) {
  MemoriaJogo m = map::game_image();
  map::put16(m, ov_core::memory_map::kMinimapX, 600);
  map::put16(m, ov_core::memory_map::kMinimapY, 10);
  // The false flag says that the word is no result, even though it holds 20, the y that was passed
  // in.
  EXPECT_EQ(run(m, "MiniMapSetLock", {650, 20}), (FixtureResult{false, 20}));
  // The offset is the map's position minus the point and may be negative: 600 - 650 is -50, stored
  // in 16 bits as 0xFFCE.
  EXPECT_EQ(map::get16(m, ov_core::memory_map::kMinimapOffsetX), static_cast<u16>(600 - 650));
  EXPECT_EQ(map::get16(m, ov_core::memory_map::kMinimapOffsetY), static_cast<u16>(10 - 20));
}

TEST(FixtureWindow, F11IsTheWindowProcedureOnItsKey) {
  MemoriaJogo direct = input::screen_image();
  MemoriaJogo m = direct;
  // fixture() attaches a runtime by itself. The direct call bypasses it and needs one attached by
  // hand before the window procedure runs.
  direct.attach_runtime({});
  // In Windows terms this is message 0x100, key down, with virtual key 0x7A, F11.
  auto expected = ov_core::player_input::wnd(direct, {0x100, 0x7A, 0});
  ASSERT_TRUE(expected.has_value()) << expected.error().display();
  EXPECT_EQ(run(m, "WndProcF11"), (FixtureResult{true, expected->a}));
  // The whole images are compared, so the shortcut may not write anything that the direct call
  // does not.
  EXPECT_TRUE(m == direct);
}

TEST(FixtureWindow, WndProcTakesItsMessageFromTheSecondWord) {
  MemoriaJogo m = input::screen_image();
  // The first word takes no part in choosing the message: 0x1234 is ignored and 0x200 is handled.
  EXPECT_EQ(run(m, "WndProc", {0x1234, 0x200, 0, 0}), (FixtureResult{true, 0}));
  // With the accepted number moved to the first word and 0x10 in the second, the call is refused,
  // so the message really comes from the second word.
  EXPECT_EQ(refusal(m, "WndProc", {0x200, 0x10, 0, 0}).name(), "WndProc message");
}

// --- Reads of legacy data ---------------------------------------------------------------------

TEST(FixtureReads, BagGettersKeepTheUpperBitsOfTheBagWord) {
  MemoriaJogo m = map::game_image();
  // A bag keeps one code byte for each slot from offset 66 and one 16-bit value for each slot from
  // offset 6; slot 2 is filled here.
  map::put8(m, kBag + 66 + 2, 0x0C);
  map::put16(m, kBag + 6 + 2 * 2, 0xBEEF);
  // Only the slot's low half counts; the answer is the bag word with the
  // code or value put into its low bits.
  EXPECT_EQ(run(m, "BagGetCode", {kBag, 0x10002}), (FixtureResult{true, 0x4A200C}));
  // The bag word is 0x4A2011. The code 0x0C replaces its low byte and gives 0x4A200C, and the
  // value 0xBEEF replaces its low half and gives 0x4ABEEF. They are put in place, not or-ed, which
  // would have given 0x4A201D for the code.
  EXPECT_EQ(run(m, "BagGetType", {kBag, 0x10002}), (FixtureResult{true, 0x4ABEEF}));
}

TEST(FixtureReads, NetworkGrassAndOrders) {
  MemoriaJogo m = map::game_image();
  map::put8(m, ov_core::memory_map::kNetworkByte, 1);
  // Only the low byte is answered: 0x77 gives way to the network byte 1 and the upper 24 bits come
  // back as they were passed.
  EXPECT_EQ(run(m, "ReseauActif", {0xABCDEF00u | 0x77}), (FixtureResult{true, 0xABCDEF01}));

  struct Case {
    u16 word;
    u32 grass;
  };
  // Grass is tile word 349 to 420, both ends included; the cases sit on each side of both ends.
  for (const Case c : {Case{348, 0}, Case{349, 1}, Case{420, 1}, Case{421, 0}}) {
    map::put16(m, map::kTileLayer + 2 * fx::cell(3, 4), c.word);
    EXPECT_EQ(run(m, "TerrainEstHerbe", {0x10000u | fx::cell(3, 4)}), (FixtureResult{true, c.grass})) << c.word;
  }

  const u32 slot = 0x4A3000;
  // The table holds one 4-byte pointer for each player, so player 2's slot address stands at
  // offset 8.
  map::put32(m, ov_core::memory_map::kOrderSlots + 4 * 2, slot);
  // The player is the low byte of 0x102, which is 2. The answer is the address of the slot that
  // was written.
  EXPECT_EQ(run(m, "SetPlayerOrdre", {0x102, 5, 7, 8, 9, 10}), (FixtureResult{true, slot}));
  EXPECT_EQ(map::get16(m, slot), 5);
  EXPECT_EQ(map::get16(m, slot + ov_core::order_slot::kWords.entry<3>().offset), 10);
  // Player 5 is refused, and the error carries the address where the routine gives up.
  EXPECT_EQ(refusal(m, "SetPlayerOrdre", {5, 5}).address(), 0x45ECD4u);
}

TEST(FixtureIcons, TheFlagTellsWhetherTheSlotsWereCleared) {
  MemoriaJogo m = input::screen_image();
  // Nothing selected: the ten slots are cleared.
  EXPECT_EQ(run(m, "CalculIconeAction"), (FixtureResult{true, 10}));
  // A selected structure fills them from its list.
  map::put16(m, ov_core::memory_map::kSelectedStructures, 3);
  map::put8(m, map::structure_record(3) + ov_core::structure::kType.offset, 4);
  // Only the flag is looked at here, since the word counts the cleared slots only when nothing is
  // selected.
  EXPECT_FALSE(run(m, "CalculIconeAction").flag);
  // So does a single selected unit.
  map::put16(m, ov_core::memory_map::kSelectedStructures, 0xFFFF);
  map::put16(m, ov_core::memory_map::kSelectionLists, 1);
  map::put16(m, 0x50872A, 6);
  map::put32(m, ov_core::memory_map::kBagBlockTable, 0x4A4000);
  // There are two steps of pointers: the table leads to a block with one 4-byte pointer for each
  // player, and that leads to the player's row of icon lists. The first entry is player 0's.
  map::put32(m, 0x4A4000, 0x4A4100);
  EXPECT_FALSE(run(m, "CalculIconeAction").flag);
}

TEST(FixtureIcons, TheSlotUnderAPointAndTheIconListOfAUnit) {
  MemoriaJogo m = input::screen_image();
  struct Case {
    u32 x, y, slot;
  };
  // The first icon, the right arrow, the strip's gap, and a row past 16 bits
  // (below every slot, whatever its low half says).
  const Case cases[] = {{60, 570, 0}, {280, 600, 9}, {90, 570, 0xFFFF}, {60, 0x10000 + 570, 0xFFFF}};
  for (const Case& c : cases) {
    EXPECT_EQ(run(m, "IconeGetZone", {c.x, c.y}), (FixtureResult{true, c.slot})) << c.x << ", " << c.y;
  }
  // Unit 6 (the low half of the word), of player 2 and type 4: the fifth list
  // of player 2's row.
  map::put32(m, ov_core::memory_map::kBagBlockTable, 0x4A4000);
  // Player 2's pointer is the third in the block, at offset 8.
  map::put32(m, 0x4A4000 + 8, 0x4A4200);
  // The first byte of a unit record is its owner.
  map::put8(m, map::unit_record(6), 2);
  map::put8(m, map::unit_record(6) + ov_core::unit::kType.offset, 4);
  // Each list takes 104 bytes and the type picks the list: type 4 is at 0x4A4200 + 416 = 0x4A43A0.
  EXPECT_EQ(run(m, "EnginGetBagOrdre", {0x30006}), (FixtureResult{true, 0x4A4200 + 104 * 4}));
  // The monsters have no row.
  map::put8(m, map::unit_record(6), 4);
  // Owner 4 would read a pointer past the rows that exist, so the call is refused before any
  // address is built from it.
  EXPECT_EQ(refusal(m, "EnginGetBagOrdre", {6}),
            EngineError::unported_callee("CalculIconeAction unit owner without icon lists", 0x45E962));
}

// --- What is answered ------------------------------------------------------------------------------

const std::set<std::string> kAnswered = {
    // Order routines by name.
    "EnginInZone", "Deselection", "SetRecolteEngin", "DeselectionEngin", "SelectionAddEngin", "SetTransporteEngin",
    "EnginSelectionnable", "RetireSelectionEngin", "EnginAsk", "SelectionEngin", "DeSelectionGroupe",
    "BatimentSelection", "EnginAddSelection", "SetMineEnginSelect", "SetDepotEnginSelect", "SetDeplaceEnginSelect",
    "SetAttaqueEnginSelect", "SetRecolteEnginSelect", "SetRamasseEnginSelect", "BatimentDeselectionner",
    "EnginTravailSelectionne", "SetTransporteEnginSelect", "SetEnginConstruitBatiment", "SetConstruitBatimentSelect",
    // Selection questions.
    "PlayerEstAllie", "BatimentEstDepot", "BatimentEstNeutre", "BatimentEstEnnemi", "EnginSelectEstEngin",
    "EnginSelectEstTroupe", "EnginSelectEstBlesse", "BatimentPeutSeVendre", "ChercheIndiceBatiment",
    "EnginSelectPeutDeposer", "EnginSelectPeutAttaquer", "EnginSelectContientMiroir", "EnginSelectPeuventTransporter",
    // Routines run directly.
    "WndProc", "InputGame", "MouseZone", "ResetOrdre", "SetMiniMap", "ValideHerse", "DeplaceEngin", "IconeGetZone",
    "CalculMarche", "MarcheSetPos", "AvanceMonstre", "EnginNextCase", "GoLastAttaque", "PlaceBatiment", "CreerBatiment",
    "EnginNextEtape", "DisplayEffects", "MiniMapGetCase", "SetDeplaceEngin", "EnginOccupeCase", "CalculWorkEngin",
    "BatimentPosable", "DecouvreTerrain", "IllumineTerrain", "EteintTerrain", "ProcessInputGame", "EnginGetBagOrdre",
    "AnimPorteBatiment", "PlaySnd_PostSound", "PlaySnd_StopSound", "BatimentCollision", "BatimentNextEtape",
    "CalculNextReflect", "BatimentLogeEngin", "MarcheDisplayTick", "CalculAttaqueEngin", "InitBatimentNeutre",
    "CalculCompteurMarche", "AffGameDisplayEffects", "EnginCalculTransporte", "BatimentConstructible",
    "ChercheMurCombinaisons", "iagUnitDeleteAllGroups", "MiniMapGetCenterSelect", "EnginNextEtape:state11",
    "CalculConstruireBatiment", "CalculDechargeCaveEngin", "ResetCheminTerrainModify", "CalculCompteurProposition",
    // Logic of their own.
    "WndProcF11", "KeyPressed", "KeyUnPressed", "KeyTestRelease", "GrabAllInput", "MouseEstDeplacer", "BagGetCode",
    "BagGetType", "ReseauActif", "TerrainEstHerbe", "MiniMapSetLock", "SetPlayerOrdre", "CalculIconeAction",
    "InitInputPlayer"};

TEST(FixtureNames, EveryNameIsAnsweredByItsBody) {
  const auto names = ov_core::routine_fixture::fixture_names();
  std::set<std::string> listed;
  // emplace reports false for a name that is already in the set, so a name listed twice is caught
  // here; the set comparison alone would hide it.
  for (std::string_view n : names) EXPECT_TRUE(listed.emplace(n).second) << n << " twice";
  // Comparing whole sets catches both a name that went missing and one that was added without
  // being entered in kAnswered.
  EXPECT_EQ(listed, kAnswered);

  const EngineError unknown = EngineError::unported_callee("unported player routine fixture", 0x429278);
  for (const std::string& name : kAnswered) {
    // Each name gets a new image, because a routine may write to it and change what the next one
    // finds.
    MemoriaJogo m = input::screen_image();
    auto r = fixture(m, name, {}, {});
    if (!r.has_value()) {
      // Whatever the body says of this blank image, it is the body that says it.
      EXPECT_NE(r.error(), unknown) << name;
    }
  }
}

TEST(FixtureNames, UnknownNamesAreRefused) {
  const EngineError unknown = EngineError::unported_callee("unported player routine fixture", 0x429278);
  // Names must match exactly: a shortened name, another case, a trailing space or an added letter
  // is refused, and only the lower-case prefix with its colon leads to the frame dispatcher.
  for (const std::string_view name :
       {"", "Wnd", "wndproc", "WndProc ", "NoSuchRoutine", "EnginSelectPeuventTransporterX", "frame", "Frame:Random"}) {
    MemoriaJogo m = map::game_image();
    EXPECT_EQ(refusal(m, name), unknown) << name;
    // The input is attached all the same.
    EXPECT_TRUE(m.runtime().has_value());
  }
}

TEST(FixtureNames, FrameNamesGoToTheDispatcherWithTwoWords) {
  MemoriaJogo m = input::screen_image();
  map::put8(m, ov_common::session_addresses::kStageNumber, 7);
  EXPECT_EQ(run(m, "frame:MissionGetNum"), (FixtureResult{true, 7}));
  // A name the dispatcher does not know ends where the dispatcher ends it.
  const EngineError e = refusal(m, "frame:NoSuchRoutine");
  EXPECT_EQ(e.kind(), EngineError::Kind::UnportedCallee);
  // 0x429278 is the address used when fixture() itself does not know a name, so a different one
  // shows that the dispatcher was reached.
  EXPECT_NE(e.address(), 0x429278u);
  // A routine that reads more words than the two given is refused.
  for (const std::string_view name : {"frame:SetBit", "frame:memset"}) {
    // This refusal comes from the fixture and not the dispatcher. memset, for one, takes three
    // arguments, and the third would have no declared value.
    EXPECT_EQ(refusal(m, name),
              EngineError::unported_callee("player routine fixture frame routine reads more than two words", 0x429278));
  }
}

TEST(FixtureNames, InputGivenNoInputStepWouldTakeIsRefusedBeforeItIsAttached) {
  MemoriaJogo m = map::game_image();
  auto r = fixture(m, "GrabAllInput", {}, cursor(800, 10));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind(), EngineError::Kind::InvalidInput);
  // Here the order shows: bad input is refused before a runtime is attached, whereas an unknown
  // name is refused only after it.
  EXPECT_FALSE(m.runtime().has_value());
  EXPECT_EQ(map::get16(m, ov_common::session_addresses::kCursorX), 0);
}

TEST(FixtureNames, InitInputPlayerWouldAllocateHostMemory) {
  MemoriaJogo m = map::game_image();
  EXPECT_EQ(refusal(m, "InitInputPlayer"), EngineError::unported_callee("GlobalAlloc", 0x467EC0));
}

// --- Single steps that a whole frame would hide ---------------------------------------------------

constexpr u32 kMasks = 0x4A1000;
// The codes are this test's own choice. They are written into the image's wall and gate codes
// before use and only need to differ from each other.
constexpr u8 kWall = 60;
constexpr u8 kGate = 61;

// Plants a structure type whose footprint is solid everywhere. The masks lie 0x100 bytes apart
// with one byte for each cell, so a footprint of more than 256 cells would run into the next
// type's mask.
void plant_solid_type(MemoriaJogo& m, u32 type, u32 width, u32 height) {
  map::plant_structure_type(m, type, width, height);
  const u32 at = kMasks + 0x100 * type;
  map::put32(m, map::structure_type(type) + 8, at);
  for (u32 i = 0; i < width * height; ++i) map::put8(m, at + i, 1);
}

TEST(FixtureSteps, ASiteOfTooManySolidCellsIsRefusedAndKeepsTheSoundHandle) {
  // A site's record saves one unit-map word per solid cell, 26 of them before
  // its construction sound handle.
  for (const u32 cells : {26u, 27u}) {
    MemoriaJogo m = fx::world();
    plant_solid_type(m, 1, cells, 1);
    // A known handle value makes an overrun visible. The 26 saved words take 52 bytes right before
    // the handle, so a 27th word would overwrite part of it.
    map::put32(m, map::structure_record(0) + ov_core::structure::kSound.offset, 0xFFFFFFFF);
    // The cell number has extra upper bits that must not count, and the type is the low byte of
    // 0x101, the planted type 1.
    auto r = fixture(m, "CreerBatiment", {0x50000u | fx::cell(cells + 1, 2), 0x101, 0x100}, {});
    if (cells == 26) {
      ASSERT_TRUE(r.has_value()) << r.error().display();
      EXPECT_EQ(*r, (FixtureResult{true, 0}));
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error(), EngineError::unported_callee("PlaceBatiment footprint cells", 0x41C4AC));
    }
    // Checked for both sizes: 26 cells fill the saved words exactly, and 27 are refused before the
    // handle is touched.
    EXPECT_EQ(map::get32(m, map::structure_record(0) + ov_core::structure::kSound.offset), 0xFFFFFFFFu) << cells;
  }
}

// Cells are numbered row by row, 256 to a row, so the number just before cell(0, 5), 1280, is
// 1279, which is cell(255, 4) at the other end of the row above. The edge cases put a wall there
// to show that it does not count as a neighbour. For a gate, 0 means across, 1 upright and 255
// that it fits neither way.
TEST(FixtureSteps, WallShapesAndGatesAtTheMapsEdge) {
  struct Case {
    const char* what;
    const char* routine;
    std::vector<u16> walls;
    u16 cell;
    u32 answer;
  };
  const std::vector<Case> cases = {
      {"a piece beside another", "ChercheMurCombinaisons", {fx::cell(6, 5)}, fx::cell(5, 5), 1},
      {"column 0 has no left neighbour", "ChercheMurCombinaisons", {fx::cell(255, 4)}, fx::cell(0, 5), 0},
      {"the corner cell", "ChercheMurCombinaisons", {}, fx::cell(0, 0), 0},
      {"a gate across", "ValideHerse", {fx::cell(4, 5), fx::cell(6, 5)}, fx::cell(5, 5), 0},
      {"a gate upright", "ValideHerse", {fx::cell(5, 4), fx::cell(5, 6)}, fx::cell(5, 5), 1},
      {"column 0 is only tested upright", "ValideHerse", {fx::cell(255, 4), fx::cell(1, 5)}, fx::cell(0, 5), 255},
      {"row 0 is only tested across", "ValideHerse", {fx::cell(4, 0), fx::cell(6, 0)}, fx::cell(5, 0), 0},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = fx::world();
    map::put8(m, ov_core::memory_map::kWallCode, kWall);
    map::put8(m, ov_core::memory_map::kGateCode, kGate);
    for (u16 w : c.walls) map::put8(m, map::kClassMap + w, kWall);
    // The upper half of the word is filled with ones to show that only the low 16 bits name the
    // cell.
    EXPECT_EQ(run(m, c.routine, {0xFFFF0000u | c.cell}), (FixtureResult{true, c.answer})) << c.what;
  }
}

TEST(FixtureSteps, PlacementTestReadsTheTypeFromTheLowByte) {
  MemoriaJogo m = fx::world();
  fx::set_unit(m, 1, 0, 7, 1);
  plant_solid_type(m, 2, 2, 2);
  // 0x216 is type 22, past the table, whatever the upper bits say.
  EXPECT_EQ(refusal(m, "BatimentPosable", {0x216, fx::cell(5, 5), 1}),
            EngineError::unported_callee("BatimentPosable type past the table", 0x42A002));
  // Type 2 on ground that takes no structure: it does not fit.
  EXPECT_EQ(run(m, "BatimentPosable", {0x302, 0x10000u | fx::cell(5, 5), 0x10001}), (FixtureResult{true, 0}));
  EXPECT_EQ(map::get8(m, ov_core::memory_map::kPlacementFits), 0);
}

TEST(FixtureSteps, OccupationOfUnitTypesPastTheTableDiffersFromTheUnitProvider) {
  MemoriaJogo m = fx::world();
  // The unit has type 30, which lies past the type table; that alone makes the two callers below
  // differ.
  fx::set_unit(m, 9, 0, 30, 1);
  // The builders' form answers that such a unit covers every cell...
  EXPECT_EQ(run(m, "EnginOccupeCase", {9, fx::cell(5, 5), 1}), (FixtureResult{true, 1}));
  // ...where the unit provider stops.
  const u32 args[] = {9, fx::cell(5, 5), 1};
  auto provider = ov_core::unit_step::call(m, "EnginOccupeCase", args);
  ASSERT_FALSE(provider.has_value());
  EXPECT_EQ(provider.error(), EngineError::unported_callee("EnginOccupeCase type outside domain", 0x44246E));
}

}  // namespace

}  // namespace routine_fixture_test
