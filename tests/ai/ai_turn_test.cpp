#include "ai/ai_turn.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "../frame/recording_routines.hpp"
#include "ai/raids.hpp"
#include "ai/task_solver.hpp"
#include "frame/call_by_name.hpp"
#include "frame/tick_routines.hpp"
#include "state/ai_player_records.hpp"
#include "state/game_modes.hpp"
#include "state/group_record.hpp"
#include "state/memory_map.hpp"
#include "state/message_box_record.hpp"
#include "state/player_records.hpp"
#include "state/unit_record.hpp"
#include "support/economy_fixture.hpp"
#include "support/fixture.hpp"
#include "util/fatal.hpp"

namespace ai_turn_test {

namespace {

namespace ai = ov_core::ai_turn;
using ov_core::EngineError;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
using ov_test::economy::get16;
using ov_test::economy::get32;
using ov_test::economy::get8;
using ov_test::economy::put16;
using ov_test::economy::put32;
using ov_test::economy::put8;

constexpr u32 kSlots = 0x3100000;            // the order slots of players 0 to 3, 10 bytes each
constexpr u32 kBehaviourRecord = 0x3200000;  // one behaviour record of handler addresses

using ov_test::unported;

// The city kernel of a live computer player, whose period word is 0 in these images.
// The countdown of message box `k` of the ring.
u32 kMessageTimer(u32 k) {
  return ov_core::memory_map::kMessageBoxes + ov_core::message_box::kSize * k + ov_core::message_box::kTimer.offset;
}

const EngineError kVille = unported("AI kernel x86 division fault", 0x484560);
const EngineError kUnknown = unported("unknown AI frame provider", 0x42C868);

// The economy image (the legacy globals, five player records, the unit table)
// with the order jump table, the order slots and a behaviour record. Players
// 0 and 2 are human, 1 and 3 computers; every AI group list is empty.
MemoriaJogo image() {
  MemoriaJogo mem = ov_test::economy::image();
  EXPECT_TRUE(mem.declare(ov_core::memory_map::kOrderHandlers, ov_core::Bytes(4 * 64, 0)));
  EXPECT_TRUE(mem.declare(kSlots, ov_core::Bytes(40, 0)));
  EXPECT_TRUE(mem.declare(kBehaviourRecord, ov_core::Bytes(20, 0)));
  for (u32 t = 0; t < ai::kOrderHandlerCount; ++t)
    put32(mem, ov_core::memory_map::kOrderHandlers + 4 * t, ov_core::memory_map::kOrderNoHandler);
  for (u32 p = 0; p < 4; ++p) put32(mem, ov_core::memory_map::kOrderSlots + 4 * p, kSlots + 10 * p);
  const u8 types[5] = {1, 2, 1, 2, 2};
  for (u32 p = 0; p < 5; ++p) put8(mem, ov_test::economy::kPlayerRecords + 20 * p + 1, types[p]);
  for (u32 p = 0; p < ai::kAiPlayerCount; ++p) {
    put32(mem, ai::ai_player_record(p) + ov_core::ai_groups::kWaiting.offset, ai::kNone);
    for (u32 k = 0; k < 20; ++k) put32(mem, ov_core::memory_map::kAiGroupLists + 96 * p + 4 * k, ai::kNone);
  }
  for (u32 g = 0; g < ai::kGroupCount; ++g) {
    put32(mem, ai::group_record(g) + ov_core::group::kWaitingNext.offset, ai::kNone);
    put16(mem, ai::group_record(g) + ov_core::group::kFirstMember.offset, 0xFFFF);
  }
  for (u32 u = 0; u < 800; ++u)
    put32(mem, ov_test::economy::kUnits + 276 * u + ov_core::unit::kGroup.offset, ai::kNone);
  return mem;
}

ov_core::Result<u32> call(MemoriaJogo& mem, std::string_view name, std::vector<u32> args) {
  return ai::call(mem, name, args);
}

u32 unit_record(u32 unit) { return ov_test::economy::kUnits + 276 * unit; }

void expect_error(const ov_core::Result<u32>& r, const EngineError& e, const std::string& what) {
  ASSERT_FALSE(r) << what;
  EXPECT_EQ(r.error(), e) << what << ": " << r.error().display();
}

// --- Names ----------------------------------------------------------------------------------

TEST(AiTurnRoutines, EachNameReachesItsRoutineAndOtherNamesAreUnknown) {
  struct Case {
    const char* name;
    std::vector<u32> args;
    EngineError error;
  };
  const Case cases[] = {
      {"iaSolver", {0x5148C8}, unported("iaSolver invalid context", 0x47D314)},
      {"RaidRule", {0x47F31C}, unported("RaidRule incomplete arguments", 0x47D314)},
      {"RaidRule", {0x400000, 4, 0xFFFFFFFF}, unported("iaSolver unported rule", 0x400000)},
      {"iaProbSleep", {}, unported("iaProbSleep incomplete arguments", 0x47D314)},
      {"iagVilleNoyau", {1, 3}, kVille},
      {"iagRessNoyau", {1, 3}, unported("AI kernel x86 division fault", 0x4851B8)},
      {"iagWarNoyau", {1, 3}, EngineError::undeclared_access(0x521364, 4)},  // its side-decision period
      {"CalculNextReflect", {1, 3}, kVille},
      {"iagUnitSendMessage", {0, 'A', 0}, unported("iagUnitSendMessage message handler", 0x482A49)},
      {"iagVilleSendMessage", {4}, unported("iagVilleSendMessage arguments", 0x484808)},
      {"", {}, kUnknown},
      {"iasolver", {0}, kUnknown},                   // case differs
      {"CalculNextReflecT", {1, 3}, kUnknown},       // last byte differs
      {"CalculNextReflectX", {1, 3}, kUnknown},      // longer
      {"iagUnitSendMessag", {0, 'A', 0}, kUnknown},  // shorter
      {"iaProbSearchIfAlreadyOne", {}, kUnknown},
      {"InputGame", {0}, kUnknown},
  };
  for (const Case& c : cases) {
    MemoriaJogo mem = image();
    // Units 0 belong to player 1, a computer.
    put8(mem, unit_record(0), 1);
    expect_error(call(mem, c.name, c.args), c.error, std::string("'") + c.name + "'");
  }
}

TEST(AiTurnRoutines, NamesThatAnswerWithoutTheAi) {
  MemoriaJogo mem = image();
  EXPECT_EQ(call(mem, "iagUnitNoyau", {1, 3}).value(), 0u);
  EXPECT_EQ(call(mem, "MessageBoxCalcul", {}).value(), 0u);
  EXPECT_EQ(call(mem, "ProcessInputGame", {2}).value(), kSlots + 20);
  EXPECT_EQ(call(mem, "iagUnitSendMessage", {0, 'H', 0}).value(), 0u);  // a human player's unit
  // The rule file of this image has no entry rules: no task can be created.
  EXPECT_EQ(call(mem, "iaProbNew", {1}).value(), 0xFFFFFFFFu);
  EXPECT_EQ(call(mem, "iaProbPost", {1, 9, 5, 0, 0, 0, 0, 0}).value(), 0xFFFFFFFFu);
  EXPECT_EQ(call(mem, "RaidRule", {0x47F31C, 4, 0xFFFFFFFF}).value(), 1u);
}

TEST(AiTurnRoutines, GroupNamesReachTheGroupRoutines) {
  MemoriaJogo mem = image();
  const u32 g = call(mem, "iaGroupNew", {1, 3}).value();
  ASSERT_LT(g, ai::kGroupCount);
  EXPECT_EQ(get32(mem, ov_core::raids::chain_head(1, 3)), g);
  EXPECT_EQ(call(mem, "iagUnitAddToGroup", {g, 10}).value(), 0u);
  EXPECT_EQ(call(mem, "iagUnitAddToGroup", {g, 11}).value(), 0u);
  EXPECT_EQ(call(mem, "iagUnitGetFirstUnitInGroup", {g}).value(), 11u);
  EXPECT_EQ(call(mem, "iagUnitGetNextUnitInGroup", {}).value(), 10u);
  EXPECT_EQ(call(mem, "iagUnitGetNextUnitInGroup", {}).value(), 0xFFFFu);
}

TEST(AiTurnRoutines, FewerArgumentsThanTheRoutineReadsIsAProgrammingError) {
  MemoriaJogo mem = image();
  EXPECT_THROW((void)call(mem, "CalculNextReflect", {1}), ov_core::Fatal);
  EXPECT_THROW((void)call(mem, "iagUnitSendMessage", {0, 'A'}), ov_core::Fatal);
  EXPECT_THROW((void)call(mem, "ProcessInputGame", {}), ov_core::Fatal);
  EXPECT_THROW((void)call(mem, "iaGroupNew", {1}), ov_core::Fatal);
  EXPECT_THROW((void)call(mem, "StockeAction", {}), ov_core::Fatal);
  EXPECT_THROW((void)call(mem, "ConstruitGroupeMonstre", {}), ov_core::Fatal);
}

// --- One computer player's turn --------------------------------------------------------------

u8 idle(const MemoriaJogo& mem, u32 p) { return get8(mem, ai::status_record(p) + ov_core::ai_status::kIdle.offset); }
u8 eliminated(const MemoriaJogo& mem, u32 p) {
  return get8(mem, ai::status_record(p) + ov_core::ai_status::kEliminated.offset);
}

TEST(AiTurn, PlayersAbove4AreRefused) {
  MemoriaJogo mem = image();
  for (u32 p : {5u, 8u, 255u, 0x104u}) {
    expect_error(ai::turn(mem, p, 1), unported("iaCalculPlayer invalid player", 0x47F927), std::to_string(p));
  }
}

TEST(AiTurn, TheMonstersNeverLookAtTheEliminatedFlagOrTheIdleCounter) {
  MemoriaJogo mem = image();
  put8(mem, ai::status_record(4) + ov_core::ai_status::kEliminated.offset, 1);
  put8(mem, ai::status_record(4) + ov_core::ai_status::kIdle.offset, 9);
  // No spot, no stocked action, no pending raid and an empty task list.
  put8(mem, ov_core::memory_map::kSpotsStarted, 1);
  put32(mem, ov_core::task_solver::context_address(4), ai::kNone);
  mem.begin();
  EXPECT_EQ(ai::turn(mem, 4, 1).value(), 1u);
  EXPECT_TRUE(mem.changes().empty());
  mem.rollback();
}

TEST(AiTurn, ALivePlayersTurnRunsTheKernelsAndStopsAtTheCityKernel) {
  // One structure and no unit: the idle counter is reset every turn.
  MemoriaJogo mem = image();
  put32(mem, ov_core::memory_map::kStructuresByOwner + 4 * 1, 1);
  put8(mem, ai::status_record(1) + ov_core::ai_status::kIdle.offset, 6);
  expect_error(ai::turn(mem, 1, 0x203), kVille, "structure");
  EXPECT_EQ(idle(mem, 1), 0);
  // Units and no structure.
  put32(mem, ov_core::memory_map::kStructuresByOwner + 4 * 1, 0);
  put16(mem, ov_core::memory_map::kUnitsPerOwner + 2 * 1, 3);
  put8(mem, ai::status_record(1) + ov_core::ai_status::kIdle.offset, 8);
  expect_error(ai::turn(mem, 1, 3), kVille, "units");
  EXPECT_EQ(idle(mem, 1), 0);
  EXPECT_EQ(eliminated(mem, 1), 0);
}

TEST(AiTurn, APlayerWithoutStructureOrUnitPlaysNineTurnsThenIsEliminated) {
  MemoriaJogo mem = image();
  // Player 3 has a base group and a group of kind 2 holding unit 10.
  const u32 base = call(mem, "iaGroupNew", {3, 0}).value();
  const u32 group = call(mem, "iaGroupNew", {3, 2}).value();
  ASSERT_EQ(call(mem, "iagUnitAddToGroup", {group, 10}).value(), 0u);
  put32(mem, unit_record(10) + ov_core::unit::kGroup.offset, group);
  for (u8 turn = 1; turn <= 9; ++turn) {
    expect_error(ai::turn(mem, 3, 1), kVille, "idle turn " + std::to_string(turn));
    EXPECT_EQ(idle(mem, 3), turn);
    EXPECT_EQ(eliminated(mem, 3), 0);
  }
  // The tenth turn dissolves the player's groups and marks it eliminated,
  // without reaching the kernels.
  const auto tenth = ai::turn(mem, 3, 1);
  ASSERT_TRUE(tenth) << tenth.error().display();
  EXPECT_EQ(*tenth, 1u);
  EXPECT_EQ(eliminated(mem, 3), 1);
  EXPECT_EQ(idle(mem, 3), 10);
  EXPECT_EQ(get32(mem, ov_core::raids::chain_head(3, 2)), ai::kNone);
  EXPECT_EQ(get32(mem, unit_record(10) + ov_core::unit::kGroup.offset), base);
  // From then on the turn does nothing, even with units back.
  put16(mem, ov_core::memory_map::kUnitsPerOwner + 2 * 3, 4);
  put32(mem, ov_core::memory_map::kStructuresByOwner + 4 * 3, 2);
  mem.begin();
  EXPECT_EQ(ai::turn(mem, 3, 1).value(), 1u);
  EXPECT_TRUE(mem.changes().empty());
  mem.rollback();
}

TEST(AiTurn, AnEliminatedPlayersTurnByNameChangesNothing) {
  MemoriaJogo mem = image();
  put8(mem, ai::status_record(1) + ov_core::ai_status::kEliminated.offset, 1);
  put8(mem, ai::status_record(1) + ov_core::ai_status::kIdle.offset, 4);
  mem.begin();
  const u32 args[2] = {1, 7};
  EXPECT_EQ(ov_core::frame::call(mem, "CalculNextReflect", args).value(), 1u);
  EXPECT_TRUE(mem.changes().empty());
  mem.rollback();
}

TEST(AiTurn, LegacyIdleCounterWrapsAsAByteAndEliminatesWhenItPassesNineAgain) {
  // Legacy behaviour: a counter already past 9 (from a saved game) is only
  // compared with 9, so it wraps through 255 before the player is eliminated.
  MemoriaJogo mem = image();
  put8(mem, ai::status_record(1) + ov_core::ai_status::kIdle.offset, 255);
  expect_error(ai::turn(mem, 1, 1), kVille, "wrap");
  EXPECT_EQ(idle(mem, 1), 0);
}

// --- In the game tick ------------------------------------------------------------------------------

// A tick of local player 0 against computer players 1 to 3 (the monsters have
// no type here), whose AI names reach this provider: a message on screen and
// an order in every slot.
struct Tick {
  MemoriaJogo mem = image();
  ov_test::RecordingRoutines routines;

  Tick() {
    put8(mem, ov_core::memory_map::kGameMode, ov_core::game_mode::kPlay);
    routines.player_types({1, 2, 2, 2, 0});
    routines.answer("MissionGetNum", 5);
    for (const char* name : {"CalculNextReflect", "MessageBoxCalcul", "ProcessInputGame"}) {
      routines.answer(name, [name](MemoriaJogo& m, std::span<const u32> a) { return ai::call(m, name, a); });
    }
    put16(mem, ov_core::memory_map::kMessageRead, 2);
    put16(mem, ov_core::memory_map::kMessageBoxWrite, 3);
    put16(mem, kMessageTimer(2), 40);
    for (u32 p = 0; p < 4; ++p) put16(mem, kSlots + 10 * p, 50);
  }
  ov_core::Status run() {
    ov_core::frame::EventLog log(false);
    return ov_core::frame::body(mem, log, 0, routines);
  }
};

TEST(AiTurnInTheTick, EliminatedComputerPlayersTurnsRunWithoutTheKernels) {
  Tick t;
  for (u32 p = 1; p < 4; ++p) put8(t.mem, ai::status_record(p) + ov_core::ai_status::kEliminated.offset, 1);
  const auto r = t.run();
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(get16(t.mem, kMessageTimer(2)), 39);
  for (u32 p = 0; p < 4; ++p) EXPECT_EQ(get16(t.mem, kSlots + 10 * p), 0) << p;
  for (u32 p = 1; p < 4; ++p) EXPECT_EQ(idle(t.mem, p), 0) << p;
}

TEST(AiTurnInTheTick, ALiveComputerPlayersTurnEndsTheTickAtTheCityKernel) {
  Tick t;
  for (u32 p : {1u, 3u}) put8(t.mem, ai::status_record(p) + ov_core::ai_status::kEliminated.offset, 1);
  const auto r = t.run();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), kVille);
  EXPECT_EQ(idle(t.mem, 2), 1);  // its first idle turn was counted before the kernels
}

// --- Order slot retirement ---------------------------------------------------------------------

TEST(AiTurnOrderSlot, ClearsTheSlotUnlessALegacyHandlerWouldCarryTheOrderOut) {
  struct Case {
    u16 tag;
    u32 handler;  // jump table entry of tag 5
    bool cleared;
  };
  const Case cases[] = {
      {5, ov_core::memory_map::kOrderNoHandler, true},
      {5, 0x45F100, false},
      {0, 0x45F100, true},   // tag 0's entry does nothing
      {40, 0x45F100, true},  // tags 40 and above never consult the table
      {0xFFFF, 0x45F100, true},
  };
  for (const Case& c : cases) {
    MemoriaJogo mem = image();
    for (u32 t = 5; t < 64; ++t) put32(mem, ov_core::memory_map::kOrderHandlers + 4 * t, c.handler);
    const u32 slot = kSlots + 10 * 2;
    put16(mem, slot, c.tag);
    for (u32 i = 1; i < 5; ++i) put16(mem, slot + 2 * i, static_cast<u16>(100 + i));
    const auto r = ai::retire_order(mem, 0x102);  // the low byte is the player
    if (c.cleared) {
      ASSERT_TRUE(r) << c.tag << ": " << r.error().display();
      EXPECT_EQ(*r, slot);
      for (u32 i = 0; i < 5; ++i) EXPECT_EQ(get16(mem, slot + 2 * i), 0) << c.tag;
    } else {
      expect_error(r, unported("ProcessInputGame command", c.handler), std::to_string(c.tag));
      EXPECT_EQ(get16(mem, slot), c.tag);
      EXPECT_EQ(get16(mem, slot + ov_core::order_slot::kWords.entry<3>().offset), 104);
    }
  }
}

// --- Unit messages -----------------------------------------------------------------------------

constexpr u32 kGroup = 6;
constexpr u32 kBehaviour = 3;

// Unit 10 of computer player 1 in group 6, whose behaviour 3 has the record
// H 0x489BC8, J 0x489CA2, I 0x489B5A, L 0x489C36, K 0x4897C8.
MemoriaJogo message_image() {
  MemoriaJogo mem = image();
  put8(mem, unit_record(10), 1);
  put32(mem, unit_record(10) + ov_core::unit::kGroup.offset, kGroup);
  put8(mem, ai::group_record(kGroup) + ov_core::group::kBehaviour.offset, kBehaviour);
  put32(mem, ai::group_record(kGroup) + ov_core::group::kWarList.offset,
        0xFFFFFFFF);  // not at war: the battle messages change no war list
  put32(mem, ov_core::memory_map::kBehaviours + 4 * kBehaviour, kBehaviourRecord);
  const u32 handlers[5] = {0x489BC8, 0x489CA2, 0x489B5A, 0x489C36, 0x4897C8};
  for (u32 i = 0; i < 5; ++i) put32(mem, kBehaviourRecord + 4 * i, handlers[i]);
  return mem;
}

TEST(AiTurnUnitMessage, AHumanPlayersUnitTellsTheAiNothing) {
  for (u32 letter = 'A'; letter <= 'M'; ++letter) {
    MemoriaJogo mem = message_image();
    put8(mem, unit_record(10), 2);
    mem.begin();
    EXPECT_EQ(ai::unit_message(mem, 10, letter, 77).value(), 0u) << static_cast<char>(letter);
    EXPECT_TRUE(mem.changes().empty());
    mem.rollback();
  }
}

TEST(AiTurnUnitMessage, EachLetterReachesItsHandler) {
  struct Case {
    u32 letter;
    bool grouped;
    std::optional<EngineError> error;  // none: result 0
  };
  const Case cases[] = {
      {'A', true, unported("iagUnitSendMessage message handler", 0x482A49)},
      {'B', true, std::nullopt},  // the colonist goes to the group waiting for it
      {'E', true, std::nullopt},  // the recruit goes on to the groups waiting for units
      {'F', false, std::nullopt},
      {'G', true, std::nullopt},
      {'M', true, std::nullopt},
      {'@', true, std::nullopt},
      {0x148, true, std::nullopt},  // only the low byte: 'H', a detection outside any war
      {'D', true, std::nullopt},    // a dead member leaves its group
      {'D', false, std::nullopt},
      {'H', false, std::nullopt},
      {'L', false, std::nullopt},
      // The behaviour record's slot of each letter.
      {'H', true, std::nullopt},
      {'I', true, std::nullopt},
      {'J', true, std::nullopt},  // the fight ends: the unit goes home
      {'K', true, std::nullopt},
      {'L', true, std::nullopt},
  };
  for (const Case& c : cases) {
    MemoriaJogo mem = message_image();
    if (!c.grouped) put32(mem, unit_record(10) + ov_core::unit::kGroup.offset, ai::kNone);
    const auto r = ai::unit_message(mem, 10, c.letter, 5);
    const std::string what = std::string(1, static_cast<char>(c.letter & 0xFF)) + (c.grouped ? " grouped" : "");
    if (c.error) {
      expect_error(r, *c.error, what);
    } else {
      EXPECT_TRUE(r) << what << ": " << (r ? std::string() : r.error().display());
      if (r) {
        EXPECT_EQ(*r, 0u) << what;
      }
    }
  }
}

TEST(AiTurnUnitMessage, AGroupWithoutBehaviour) {
  struct Case {
    u32 letter;
    std::optional<EngineError> error;
  };
  const Case cases[] = {
      {'H', std::nullopt}, {'I', std::nullopt}, {'L', std::nullopt},
      {'J', std::nullopt}, {'K', std::nullopt},  // the unit goes to eat; nothing to eat in reach here
  };
  for (const Case& c : cases) {
    MemoriaJogo mem = message_image();
    put8(mem, ai::group_record(kGroup) + ov_core::group::kBehaviour.offset, ai::kNoBehaviour);
    const auto r = ai::unit_message(mem, 10, c.letter, 5);
    if (c.error) {
      expect_error(r, *c.error, std::string(1, static_cast<char>(c.letter)));
    } else {
      EXPECT_EQ(r.value(), 0u);
    }
  }
}

TEST(AiTurnUnitMessage, TheBehaviourHandlerDecidesTheAction) {
  struct Case {
    char letter;
    u32 handler;
    std::optional<EngineError> error;
  };
  const auto behaviour = [](u32 h) { return unported("iagUnitSendMessage behaviour handler", h); };
  const Case cases[] = {
      {'J', 0, std::nullopt},
      {'H', 0, std::nullopt},
      {'K', 0, std::nullopt},
      {'I', 0x489ACE, std::nullopt},
      {'J', 0x489D6C, std::nullopt},
      {'K', 0x4897C9, std::nullopt},
      // A handler under a letter it does not serve.
      {'H', 0x489B5A, behaviour(0x489B5A)},
      {'H', 0x489ACE, behaviour(0x489ACE)},
      {'L', 0x489A0F, behaviour(0x489A0F)},
      {'J', 0x4897C8, behaviour(0x4897C8)},
      {'K', 0x123456, behaviour(0x123456)},
  };
  for (const Case& c : cases) {
    MemoriaJogo mem = message_image();
    const u32 offset = c.letter == 'H' ? 0 : c.letter == 'J' ? 4 : c.letter == 'I' ? 8 : c.letter == 'L' ? 12 : 16;
    put32(mem, kBehaviourRecord + offset, c.handler);
    const auto r = ai::unit_message(mem, 10, static_cast<u8>(c.letter), 5);
    const std::string what = std::string(1, c.letter) + " " + std::to_string(c.handler);
    if (c.error) {
      expect_error(r, *c.error, what);
    } else {
      EXPECT_TRUE(r) << what << ": " << (r ? std::string() : r.error().display());
      if (r) {
        EXPECT_EQ(*r, 0u) << what;
      }
    }
  }
}

TEST(AiTurnUnitMessage, UnitsPastTheUnitTableAreRefused) {
  MemoriaJogo mem = message_image();
  expect_error(ai::unit_message(mem, 800, 'C', 0), unported("iagUnitSendMessage unit outside the unit table", 0x482A49),
               "unit 800");
}

// --- Reserve message ---------------------------------------------------------------------------

TEST(AiTurnReserve, TheUnitJoinsTheReserveGroupAtTheHeadThenATaskIsPosted) {
  MemoriaJogo mem = message_image();
  put32(mem, unit_record(10) + ov_core::unit::kGroup.offset, ai::kNone);
  put8(mem, unit_record(10) + ov_core::unit::kType.offset, 9);
  put32(mem, ai::ai_player_record(1) + ov_core::ai_groups::kFirst.entry<10>().offset, 7);
  put16(mem, ai::group_record(7) + ov_core::group::kFirstMember.offset, 12);
  put16(mem, ai::group_record(7) + ov_core::group::kMembers.offset, 2);
  // The rule file of this image has no entry rules, so the task is not created.
  EXPECT_TRUE(ai::call(mem, "iagUnitSendMessage", std::vector<u32>{10, 'C', 0}));
  EXPECT_EQ(get16(mem, unit_record(10) + ov_core::unit::kNextMember.offset), 12);
  EXPECT_EQ(get32(mem, unit_record(10) + ov_core::unit::kGroup.offset), 7u);
  EXPECT_EQ(get16(mem, ai::group_record(7) + ov_core::group::kFirstMember.offset), 10);
  EXPECT_EQ(get16(mem, ai::group_record(7) + ov_core::group::kMembers.offset), 3);
}

TEST(AiTurnReserve, TheProblemKindFollowsTheGroupsWaitingForUnits) {
  MemoriaJogo mem = image();
  EXPECT_EQ(ai::reserve_problem_kind(mem, 1, 9).value(), 9u);  // nobody waits
  // Groups 3 then 8 wait; group 8 wants type 9.
  put32(mem, ai::ai_player_record(1) + ov_core::ai_groups::kWaiting.offset, 3);
  put32(mem, ai::group_record(3) + ov_core::group::kWaitingNext.offset, 8);
  put8(mem, ai::group_record(3) + ov_core::group::kWanted.offset, 4);
  put8(mem, ai::group_record(8) + ov_core::group::kWanted.offset, 9);
  EXPECT_EQ(ai::reserve_problem_kind(mem, 1, 9).value(), 23u);
  EXPECT_EQ(ai::reserve_problem_kind(mem, 1, 4).value(), 23u);
  EXPECT_EQ(ai::reserve_problem_kind(mem, 1, 5).value(), 9u);
  // A list that loops back on itself.
  put32(mem, ai::group_record(8) + ov_core::group::kWaitingNext.offset, 3);
  expect_error(ai::reserve_problem_kind(mem, 1, 5), unported("iagUnitSendMessage cyclic waiting groups", 0x482A49),
               "cycle");
}

TEST(AiTurnReserve, RecordsOutsideTheirTablesAreRefusedBeforeAnyWrite) {
  struct Case {
    u8 owner;
    u32 reserve;
    EngineError error;
  };
  const Case cases[] = {
      {5, 1, unported("iagUnitSendMessage owner outside the AI player table", 0x482A49)},
      {1, 100, unported("iagUnitSendMessage reserve group outside the group table", 0x482A49)},
      {1, ai::kNone, unported("iagUnitSendMessage reserve group outside the group table", 0x482A49)},
  };
  for (const Case& c : cases) {
    MemoriaJogo mem = message_image();
    put8(mem, unit_record(10), c.owner);
    put32(mem, ai::ai_player_record(1) + ov_core::ai_groups::kFirst.entry<10>().offset, c.reserve);
    mem.begin();
    expect_error(ai::reserve_message(mem, 10, unit_record(10)), c.error, std::to_string(c.reserve));
    EXPECT_TRUE(mem.changes().empty());
    mem.rollback();
  }
}

// --- City messages -----------------------------------------------------------------------------

TEST(AiTurnCityMessage, TheArgumentsChooseTheDelivery) {
  // Structure 4 stands empty: owner 0, a human player, answers its type; a
  // recruitment reads no unit word.
  const EngineError bad = unported("iagVilleSendMessage arguments", 0x484808);
  struct Case {
    std::vector<u32> args;
    EngineError error;
  };
  for (const std::vector<u32>& args : {std::vector<u32>{4, 2, 9}, std::vector<u32>{4, 0x300, 9}, std::vector<u32>{4, 3},
                                       std::vector<u32>{4, 0x103, 9}, std::vector<u32>{4, 3, 9, 9}}) {
    MemoriaJogo mem = image();
    const auto answer = call(mem, "iagVilleSendMessage", args);
    ASSERT_TRUE(answer.has_value()) << answer.error().display();
    EXPECT_EQ(*answer, 1u);
  }
  const Case cases[] = {
      {{4, 2}, bad},
      {{4}, bad},
      {{}, bad},
      {{4, 2, 9, 9}, bad},
  };
  for (const Case& c : cases) {
    MemoriaJogo mem = image();
    expect_error(call(mem, "iagVilleSendMessage", c.args), c.error, std::to_string(c.args.size()));
  }
}

}  // namespace

}  // namespace ai_turn_test
