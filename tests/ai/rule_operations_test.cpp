#include "ai/rule_operations.hpp"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "ai/task_solver.hpp"
#include "common/session_addresses.hpp"
#include "register_rows.hpp"
#include "state/ai_player_records.hpp"
#include "state/ai_task_record.hpp"
#include "state/bag_record.hpp"
#include "state/memory_map.hpp"
#include "state/player_records.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "support/cells.hpp"
#include "support/fixture.hpp"
#include "support/map_fixture.hpp"
#include "testkit/rule_assembler.hpp"

namespace rule_operations_test {

namespace {

using ov_core::Bytes;
using ov_core::EngineError;
using ov_core::i16;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
using ov_core::state::Registers;
using namespace ov_test::map;
namespace rules = ov_core::rule_operations;
namespace tasks = ov_core::task_solver;
using ai_test::run_row;

constexpr u32 kFail = 0xFFFFFFFF;
constexpr u32 kRecords = 0x3000000;  // five 20-byte player records
constexpr u32 kBlock = 0x3001000;    // a legacy argument block

u32 record(u32 p) { return kRecords + 20 * p; }
u32 sympathy(u32 p, u32 q) { return record(p) + 12 + 2 * q; }
u32 build(u32 p) { return 0x51B84C + 124 * p; }
u32 bag(u32 s) { return structure_record(s) + 12; }
using ov_test::cell;

// Players 0 and 1 computers, 2 and 3 human; player 3 at the keyboard; the
// task tables as at mission start.
MemoriaJogo world() {
  MemoriaJogo m = game_image();
  EXPECT_TRUE(m.declare(kRecords, Bytes(100, 0)));
  EXPECT_TRUE(m.declare(kBlock, Bytes(64, 0)));
  put32(m, ov_common::session_addresses::kPlayerRecords, kRecords);
  for (u32 p = 0; p < 4; ++p) put8(m, record(p) + ov_core::alliance::kPlayerType.offset, p < 2 ? 2 : 1);
  put8(m, ov_core::memory_map::kLocalPlayer, 3);
  put32(m, ov_core::memory_map::kStoneStockRest, 3);
  put32(m, ov_core::memory_map::kStoneStockShare, 2);
  for (const u32 units : {0x498CD8u, 0x498CE0u, 0x498CECu}) put8(m, units, 255);  // empty war unit tables
  for (u32 g = 0; g < 100; ++g)
    put16(m, ov_core::memory_map::kAiGroups + 32 * g + 16, 0xFFFF);  // groups without members
  for (u32 t = 0; t < tasks::kTaskCount; ++t)
    put32(m, tasks::task_record(t), t + 1 < tasks::kTaskCount ? t + 1 : kFail);
  put32(m, ov_core::memory_map::kFreeTasks, 0);
  put32(m, 0x5148A4, 100);
  for (u32 k = 0; k < tasks::kContextCount; ++k) {
    put32(m, tasks::context_address(k), kFail);
    put32(m, tasks::context_address(k) + 4, 100);
  }
  // No AI group in use, every group list empty.
  for (u32 g = 0; g < 100; ++g) put16(m, ov_core::memory_map::kAiGroups + 32 * g + 16, 0xFFFF);
  for (u32 p = 0; p < 5; ++p) {
    for (u32 k = 0; k < 20; ++k) put32(m, ov_core::memory_map::kAiGroupLists + 96 * p + 4 * k, kFail);
  }
  return m;
}

void ally(MemoriaJogo& m, u32 p, u32 q) {
  put8(m, record(p) + ov_core::alliance::kAllies.offset,
       get8(m, record(p) + ov_core::alliance::kAllies.offset) | (1u << q));
}

void hold_unit(MemoriaJogo& m, u32 s, u16 unit) {
  const u16 n = get16(m, bag(s));
  put16(m, bag(s) + ov_core::bag::kCapacity.offset, 30);
  put8(m, bag(s) + ov_core::bag::kCodes.entry<0>().offset + n, 1);
  put16(m, bag(s) + ov_core::bag::kValues.entry<0>().offset + 2 * n, unit);
  put16(m, bag(s), n + 1);
}

u32 run(MemoriaJogo& m, u32 op, std::vector<u32> args, u8 player = 0) {
  auto value = rules::operation(m, op, args, player);
  EXPECT_TRUE(value.has_value()) << std::hex << op << ": " << value.error().display();
  return value.value_or(0xDEADBEEF);
}

using ov_test::unported;

// Operations whose callee stops on this fixture's data.
const std::set<u32> kCalleeStops = {0x481806, 0x481BCF};

TEST(AiRules, EveryAddressOfTheTableReachesItsOperation) {
  const auto table = rules::table();
  ASSERT_EQ(table.size(), 91u);
  std::set<std::string_view> names;
  // Every image starts as the same world, copied into the buffers of the one
  // before it.
  const MemoriaJogo start = world();
  MemoriaJogo m;
  MemoriaJogo through_solver;
  MemoriaJogo r;
  for (std::size_t i = 0; i < table.size(); ++i) {
    const rules::Operation& o = table[i];
    if (i > 0) {
      EXPECT_LT(table[i - 1].address, o.address);
    }
    if (!o.name.empty()) names.insert(o.name);
    EXPECT_EQ(rules::find(o.address), &o);
    SCOPED_TRACE(std::to_string(o.address));

    // Too few arguments: refused before anything is read or written.
    if (o.minimum > 0) {
      m = start;
      m.begin();
      const std::vector<u32> short_list(o.minimum - 1u, 1u);
      EXPECT_EQ(rules::operation(m, o.address, short_list, 0).error(),
                unported("iaSolver incomplete rule arguments", o.address));
      EXPECT_TRUE(m.changes().empty());
      m.rollback();
    }

    // Enough arguments: a value, or a stop further on in a routine the
    // operation calls. The solver's dispatch reaches the same operation.
    const std::vector<u32> args = {1, 2, 3, 4, 5, 6};
    m = start;
    through_solver = start;
    auto direct = rules::operation(m, o.address, args, 0);
    auto solved = tasks::operation(through_solver, o.address, args, 0, 0);
    if (!direct.has_value()) {
      EXPECT_NE(direct.error().address(), o.address) << direct.error().display();
      EXPECT_TRUE(kCalleeStops.count(o.address) != 0) << direct.error().display();
    }
    EXPECT_EQ(direct.has_value(), solved.has_value());
    if (direct.has_value() && solved.has_value()) {
      EXPECT_EQ(*direct, *solved);
    } else if (!direct.has_value() && !solved.has_value()) {
      EXPECT_EQ(direct.error(), solved.error());
    }

    // The register form: the same operation by its legacy name.
    if (!o.name.empty() && o.address != 0x4806DB) {
      r = start;
      for (u32 k = 0; k < 6; ++k) put32(r, kBlock + 4 * k, args[k]);
      Registers in;
      in.eax = kBlock;
      in.esp = 0x100;
      auto out = run_row(rules::register_routines(), o.name, r, in);
      EXPECT_EQ(out.has_value(), direct.has_value());
      if (out.has_value() && direct.has_value()) {
        EXPECT_EQ(out->eax, *direct);
        EXPECT_EQ(out->esp, 0x104u);
      }
    }
  }
  EXPECT_EQ(names.size(), 87u);
  EXPECT_EQ(rules::register_routines().size(), names.size());
  // The solver sends the other ninety here too; an address outside fails.
  m = start;
  EXPECT_EQ(rules::operation(m, 0x481280, std::vector<u32>{1, 1}, 0).error(),
            unported("unknown AI RULE leaf", 0x481280));
}

TEST(AiRules, RegisterForm) {
  MemoriaJogo m = world();
  // "I_DonneTypeBatiment" reads the unit type's byte at eax and leaves DL for a type no structure serves.
  struct Case {
    u8 unit_type;
    u32 eax;
  };
  for (const Case c : {Case{20, 0x77}, Case{9, 4}, Case{25, 13}, Case{17, 18}, Case{4, 15}}) {
    put32(m, kBlock, 0xFFFFFF00u | c.unit_type);
    Registers in;
    in.eax = kBlock;
    in.edx = 0xAB77;
    in.ebx = 5;
    auto out = run_row(rules::register_routines(), "I_DonneTypeBatiment", m, in).value();
    EXPECT_EQ(out.eax, c.eax) << int{c.unit_type};
    EXPECT_EQ(out.edx, 0xAB77u);
    EXPECT_EQ(out.ebx, 5u);
    EXPECT_EQ(out.esp, 4u);
  }
  // "B_Allie" reads one argument and the player at eax + 28.
  ally(m, 1, 2);
  put32(m, kBlock, 2);
  put32(m, kBlock + 4, 0xDEAD);
  put32(m, kBlock + 28, 1);
  Registers in;
  in.eax = kBlock;
  in.ecx = 9;
  auto out = run_row(rules::register_routines(), "B_Allie", m, in).value();
  EXPECT_EQ(out.eax, 1u);
  EXPECT_EQ(out.ecx, 9u);
  put32(m, kBlock + 28, 0);
  EXPECT_EQ(run_row(rules::register_routines(), "B_Allie", m, in).value().eax, kFail);
  // Names outside the table.
  EXPECT_EQ(ov_core::frame::find_row(rules::register_routines(), "B_Allies"), nullptr);
  EXPECT_EQ(ov_core::frame::find_row(rules::register_routines(), ""), nullptr);
  // A failing operation leaves the registers alone.
  put32(m, kBlock, 0x80000003);
  EXPECT_EQ(run_row(rules::register_routines(), "I_CombienCouteBatiment", m, in).error(),
            unported("I_CombienCouteBatiment outside initialized costs", 0x481393));
}

TEST(AiRules, SympathiesAndAlliances) {
  MemoriaJogo m = world();
  auto sym = [&](u32 p, u32 q, i16 v) { put16(m, sympathy(p, q), static_cast<u16>(v)); };
  // Equal sympathies: the lowest goes to the earlier player, the highest to the later one.
  for (u32 q : {0u, 2u, 3u}) sym(1, q, 10);
  EXPECT_EQ(run(m, 0x480EE2, {}, 1), 0u);
  EXPECT_EQ(run(m, 0x480EA6, {}, 1), 3u);
  sym(1, 2, -4);
  EXPECT_EQ(run(m, 0x480EE2, {}, 1), 2u);
  EXPECT_EQ(run(m, 0x481034, {0x302}, 1), static_cast<u32>(-4));
  EXPECT_EQ(run(m, 0x481049, {2, static_cast<u32>(-3)}, 1), 1u);
  EXPECT_EQ(static_cast<i16>(get16(m, sympathy(1, 2))), -7);
  // The best-liked player that is no ally; none when all are allies or at war.
  EXPECT_EQ(run(m, 0x4810AA, {}, 1), 0u);
  ally(m, 1, 0);
  EXPECT_EQ(run(m, 0x4810AA, {}, 1), 3u);
  ally(m, 1, 3);
  EXPECT_EQ(run(m, 0x4810AA, {}, 1), 2u);
  sym(1, 2, -50);
  EXPECT_EQ(run(m, 0x4810AA, {}, 1), kFail);
  EXPECT_EQ(run(m, 0x480F16, {}, 1), 2u);
  EXPECT_EQ(run(m, 0x481075, {1}, 3), 2u);
  EXPECT_EQ(run(m, 0x480E4F, {0x100}, 1), 1u);
  // War: both sympathies to -50.
  EXPECT_EQ(run(m, 0x480E72, {0x102}, 0), 1u);
  EXPECT_EQ(static_cast<i16>(get16(m, sympathy(0, 2))), -50);
  EXPECT_EQ(static_cast<i16>(get16(m, sympathy(2, 0))), -50);
  // The four-by-four alliance table, either way round.
  put8(m, ov_core::memory_map::kAllianceFlags + 4 * 2 + 1, 1);
  EXPECT_EQ(run(m, 0x46030A, {2}, 1), 1u);
  EXPECT_EQ(run(m, 0x46030A, {1}, 2), 1u);
  EXPECT_EQ(run(m, 0x46030A, {3}, 1), kFail);
}

TEST(AiRules, AnAllianceIsMadeBothWays) {
  MemoriaJogo m = world();
  put8(m, ov_core::memory_map::kLocalPlayer, 2);
  put16(m, sympathy(0, 3), 5);
  put16(m, sympathy(3, 0), 7);
  EXPECT_EQ(run(m, 0x480D97, {3, 1}, 0), 1u);
  EXPECT_EQ(get8(m, record(0) + ov_core::alliance::kAllies.offset), 1u << 3);
  EXPECT_EQ(get8(m, record(3) + ov_core::alliance::kAllies.offset), 1u << 0);
  EXPECT_EQ(get8(m, ov_core::memory_map::kAllianceFlags), 0u);  // the four-by-four table is not this one
  // Refusal: only the player at the keyboard is told.
  m.begin();
  EXPECT_EQ(run(m, 0x480E1F, {3}, 0), 1u);
  EXPECT_TRUE(m.changes().empty());
  m.rollback();
}

TEST(AiRules, ResourcesCostsAndColonistProduction) {
  MemoriaJogo m = world();
  // Resource amounts: +10, +18, +2 of the player's record, and a constant 0.
  put16(m, ov_core::memory_map::kPlayerStock + 32 + 10, 40);
  put16(m, ov_core::memory_map::kPlayerStock + 32 + 18, 7);
  put16(m, ov_core::memory_map::kPlayerStock + 32 + 2, 3);
  struct Case {
    u32 k, amount, value;
  };
  for (const Case c : {Case{0, 40, 1}, Case{0, 41, kFail}, Case{1, 7, 1}, Case{2, 4, kFail}, Case{3, 0, 1},
                       Case{3, 1, kFail}, Case{0x80000001, static_cast<u32>(-5), 1}}) {
    EXPECT_EQ(run(m, 0x481400, {c.k, c.amount}, 1), c.value) << c.k << " " << c.amount;
  }
  EXPECT_EQ(rules::operation(m, 0x481400, std::vector<u32>{4, 0}, 1).error(),
            unported("B_TestRessource outside initialized resources", 0x4813DE));
  // Structure costs: bit 31 of the index is ignored.
  put16(m, structure_type(6) + 12 + 2, 250);
  EXPECT_EQ(run(m, 0x481399, {0x80000001, 0x106}), 250u);
  EXPECT_EQ(rules::operation(m, 0x481372, std::vector<u32>{3, 1}, 0).error(),
            unported("I_CombienCouteUnite outside initialized costs", 0x481393));
  // Known unit types.
  put8(m, ov_core::memory_map::kUnitTechnology + 26 * 1 + 5, 1);
  EXPECT_EQ(run(m, 0x47FFFB, {0x305}, 1), 1u);
  EXPECT_EQ(run(m, 0x47FFFB, {5}, 0), kFail);
  // The colonist production flag.
  EXPECT_EQ(run(m, 0x485E7C, {}, 1), kFail);
  EXPECT_EQ(run(m, 0x485E53, {}, 1), 1u);
  EXPECT_EQ(get8(m, 0x51A98D + 16), 1u);
  EXPECT_EQ(run(m, 0x485E7C, {}, 1), 1u);
  EXPECT_EQ(run(m, 0x485E66, {}, 1), 1u);
  EXPECT_EQ(run(m, 0x485E7C, {}, 1), kFail);
}

TEST(AiRules, CostsGroupsAndDefenceComeFromTheKernels) {
  MemoriaJogo m = world();
  // Unit type 5 costs 10, 20 and 30 in the AI's order of resources (+0, +4, +2).
  put16(m, 0x4965B0 + 50 * 5, 10);
  put16(m, 0x4965B0 + 50 * 5 + 4, 20);
  put16(m, 0x4965B0 + 50 * 5 + 2, 30);
  EXPECT_EQ(run(m, 0x481372, {0x80000001, 0x305}), 20u);
  EXPECT_EQ(run(m, 0x481372, {2, 5}), 30u);
  // The first group of a kind.
  put32(m, ov_core::memory_map::kAiGroupLists + 96 * 1 + 4 * 3, 42);
  EXPECT_EQ(run(m, 0x481FB4, {3}, 1), 42u);
  // No war unit can be raised: the kernels' 255 is a failure.
  EXPECT_EQ(run(m, 0x47FF34, {500}, 1), kFail);
}

TEST(AiRules, StoneStockTest) {
  MemoriaJogo m = world();
  // q = divisor × scale × share / (share + rest), against the stock +18 − +16.
  put16(m, ov_core::memory_map::kPlayerBuildCounters + 6 * 1, 10);
  put16(m, ov_core::memory_map::kCaveCapacity + 6 * 1, 3);
  put32(m, ov_core::memory_map::kStoneStockShare, 2);
  put32(m, ov_core::memory_map::kStoneStockRest, 3);  // q = 60 / 5 = 12
  put16(m, ov_core::memory_map::kPlayerStock + 32 + 18, 20);
  put16(m, ov_core::memory_map::kPlayerStock + 32 + 16, 8);
  EXPECT_EQ(run(m, 0x485F20, {}, 1), kFail);  // 12 is not below 12
  put16(m, ov_core::memory_map::kPlayerStock + 32 + 16, 7);
  EXPECT_EQ(run(m, 0x485F20, {}, 1), 1u);
  put32(m, ov_core::memory_map::kStoneStockRest, static_cast<u32>(-2));
  EXPECT_EQ(rules::operation(m, 0x485F20, std::vector<u32>{}, 1).error(),
            unported("B_TestMaxRocheDansStock division", 0x485F82));
}

TEST(AiRules, StructureQueries) {
  MemoriaJogo m = world();
  plant_structure_type(m, 4, 2, 2);
  plant_structure(m, 7, 4, cell(10, 10));
  put8(m, structure_record(7) + ov_core::structure::kOwner.offset, 1);
  put8(m, structure_record(7) + ov_core::structure::kStatus.offset, 3);
  // State sets: the status against the set's values.
  put32(m, ov_core::memory_map::kStructureStateSets + 28 * 2, 2);
  put32(m, ov_core::memory_map::kStructureStateSets + 28 * 2 + 4, 5);
  put32(m, ov_core::memory_map::kStructureStateSets + 28 * 2 + 8, 3);
  EXPECT_EQ(run(m, 0x48068F, {0x10007, 2}), 1u);
  EXPECT_EQ(run(m, 0x48068F, {7, 3}), kFail);
  put32(m, ov_core::memory_map::kStructureStateSets + 28 * 3, 10001);
  EXPECT_EQ(rules::operation(m, 0x48068F, std::vector<u32>{7, 3}, 0).error(),
            unported("B_EtatBatiment malformed state table", 0x4806B6));
  EXPECT_EQ(run(m, 0x480D56, {7}), 1u);
  EXPECT_EQ(run(m, 0x480803, {7}), u32{cell(10, 10)});
  // Colonists (units of type 9) held: at least a1.
  put8(m, unit_record(3) + ov_core::unit::kType.offset, 9);
  put8(m, unit_record(4) + ov_core::unit::kType.offset, 9);
  put8(m, unit_record(5) + ov_core::unit::kType.offset, 2);
  for (const u16 u : {u16{3}, u16{4}, u16{5}}) hold_unit(m, 7, u);
  EXPECT_EQ(run(m, 0x4806ED, {7, 2}), 1u);
  EXPECT_EQ(run(m, 0x4806ED, {7, 3}), kFail);
  // The structure holding a unit.
  EXPECT_EQ(run(m, 0x48094A, {0x10005}), 7u);
  // Structures under construction, per type.
  EXPECT_EQ(run(m, 0x48264A, {4}, 1), kFail);
  EXPECT_EQ(run(m, 0x482667, {4}, 1), 1u);
  EXPECT_EQ(get16(m, build(1) + ov_core::ai_build::kUnderConstruction.entry<0>().offset + 8), 1u);
  EXPECT_EQ(run(m, 0x48264A, {4}, 1), 1u);
  // The structure type serving a unit type.
  EXPECT_EQ(run(m, 0x4806DB, {0x10A}), 16u);
  EXPECT_EQ(rules::operation(m, 0x4806DB, std::vector<u32>{18}, 0).error(),
            unported("I_DonneTypeBatiment requires incoming DL for unassociated type", 0x41CC11));
}

TEST(AiRules, NearestStructureOfAnOwnerAndTypeTieGoesToTheLaterOne) {
  MemoriaJogo m = world();
  plant_structure_type(m, 3, 1, 1);
  for (const auto& [s, x] : {std::pair<u32, u32>{2, 10}, {5, 30}, {9, 30}, {11, 20}}) {
    plant_structure(m, s, 3, cell(x, 40));
    put8(m, structure_record(s) + ov_core::structure::kOwner.offset, s == 11 ? 2 : 1);
  }
  // From (20, 40): structures 2 and 9 (and 5) lie 10 cells away; 11 has another owner.
  EXPECT_EQ(run(m, 0x480CEE, {1, 3, cell(20, 40)}), 9u);
  EXPECT_EQ(run(m, 0x480CEE, {1, 3, cell(11, 40)}), 2u);
  EXPECT_EQ(run(m, 0x480CEE, {1, 4, cell(11, 40)}), kFail);
}

// Faults of the rule data are stopped instead of reading or writing past a table.
TEST(AiRules, IndicesPastTheirTablesStopTheOperation) {
  MemoriaJogo m = world();
  struct Case {
    u32 op;
    std::vector<u32> args;
    u8 player;
    const char* text;
  };
  const Case cases[] = {
      {0x480D56, {1000}, 0, "AI rule structure outside the structure table"},
      {0x48068F, {0xFFFF, 0}, 0, "AI rule structure outside the structure table"},
      {0x481034, {4}, 0, "AI rule player outside the player tables"},
      {0x480E72, {2}, 4, "AI rule player outside the player tables"},
      {0x47FFFB, {26}, 0, "AI rule unit type outside the type table"},
      {0x481399, {0, 22}, 0, "AI rule structure type outside the type table"},
      {0x482667, {22}, 0, "AI rule structure type outside the type table"},
      {0x485E53, {}, 4, "AI rule player outside the player tables"},
      {0x480731, {7, 9}, 4, "AI rule player outside the player tables"},
      {0x46030A, {4}, 0, "AI rule player outside the player tables"},
  };
  m.begin();
  for (const Case& c : cases) {
    EXPECT_EQ(rules::operation(m, c.op, c.args, c.player).error(), unported(c.text, c.op)) << std::hex << c.op;
  }
  EXPECT_TRUE(m.changes().empty());
  m.rollback();
}

// The rules of a computer player, run by the solver.
u32 task_register(const MemoriaJogo& m, u32 task, u32 k) {
  return get32(m, tasks::task_record(task) + ov_core::ai_task::kRegisters.entry<0>().offset + 4 * k);
}

u32 post(MemoriaJogo& m, u32 player, u32 kind, u32 r1 = 0, u32 r2 = 0) {
  const std::array<u32, 8> args = {player, kind, r1, r2, 0, 0, 0, 0};
  return tasks::post(m, args).value();
}

TEST(AiRules, RulesAskAboutAlliesAndChangeSympathies) {
  MemoriaJogo m = world();
  ally(m, 1, 2);
  ov_test::load_rules(m, R"(
    kind 5 start
    start:  B_Allie r1 ? friend : foe
    friend: V_ModifieSympathie r1 25 ? succeed
    foe:    V_DeclareGuerre r1
            I_RecupereSympathie r1 -> r3 ? fail
  )");
  const u32 t = post(m, 1, 5, 2);
  const u32 u = post(m, 1, 5, 3);
  put16(m, sympathy(1, 3), 12);
  EXPECT_EQ(tasks::solve(m, tasks::context_address(1)).value(), tasks::kNoTaskLive);
  EXPECT_EQ(get16(m, sympathy(1, 2)), 25u);
  EXPECT_EQ(static_cast<i16>(get16(m, sympathy(1, 3))), -50);
  EXPECT_EQ(static_cast<i16>(get16(m, sympathy(3, 1))), -50);
  EXPECT_EQ(task_register(m, u, 3), static_cast<u32>(-50));
  EXPECT_NE(t, u);
}

// A unit that no structure holds: the search fails, so the rule takes its
// failure link instead of going on with structure 0xFFFF.
TEST(AiRules, AUnitHeldByNoStructureSendsTheRuleToItsFailureLink) {
  MemoriaJogo m = world();
  hold_unit(m, 12, 40);
  const auto labels = ov_test::load_rules(m, R"(
    kind 6 start
    start: I_DonneBatimentOuEstUnite r1 -> r2 ? found : lost
    found: 0x4812F4 1 -> r3 ? end
    lost:  0x4812F4 2 -> r3 ? end
  )");
  EXPECT_EQ(labels.at("lost"), 6u);
  const u32 held = post(m, 0, 6, 40);
  const u32 free = post(m, 0, 6, 41);
  ASSERT_TRUE(tasks::solve(m, tasks::context_address(0)).has_value());
  EXPECT_EQ(task_register(m, held, 2), 12u);
  EXPECT_EQ(task_register(m, held, 3), 1u);
  EXPECT_EQ(task_register(m, free, 3), 2u);
}

}  // namespace

}  // namespace rule_operations_test
