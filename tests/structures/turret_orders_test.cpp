/*
 * Checks two register-level turret routines: one gives a player's selected turret its target, the
 * other answers whether a turret can attack a target. The tests build a fresh memory image with
 * post, pass arguments through regs, then read the returned registers and the order fields of the
 * turret's record. The routines run by direct call, by name lookup among their registered rows,
 * and through the shared dispatcher. Arguments travel in eax (player or turret), edx (target kind:
 * 1 unit, 3 structure) and ebx (target index), and the answer comes back in eax.
 */
#include "structures/turret_orders.hpp"

#include <gtest/gtest.h>

#include <string>

#include "combat/battle_fixture.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "support/routine_dispatch.hpp"

namespace turret_orders_test {

namespace {

using namespace ov_test::battle;
namespace ct = ov_core::turret_orders;
using ov_core::EngineError;
using ov_core::state::Registers;

// A turret routine by its legacy name, as a dispatcher finds it among the rows.
ov_core::Result<Registers> by_name(MemoriaJogo& m, std::string_view name, const Registers& in) {
  // The lookup needs the whole name: a missing last letter or an added suffix finds no row and
  // becomes unknown_routine(0).
  const ov_core::frame::RegisterRow* row = ov_core::frame::find_row(ct::register_routines(), name);
  if (row == nullptr) return ov_core::fail(EngineError::unknown_routine(0));
  return row->routine(m, in);
}

constexpr u16 kTurret = 12;
constexpr u16 kOrigin = cell(40, 40);
// Range bonus of unit type 11 for player 0 (kind 4).
constexpr u32 kRangeBonus = mm::kBonusTable + 18 * 11 + 6;

// Turret 12 of `type` and player 0 at (40, 40), selected by player 1's panel.
MemoriaJogo post(u8 type) {
  // The order starts as unit 0xFFFF and type 0xFF, so an untouched order can be told from a
  // written one. The selection table has one 16-bit slot per player, so offset 2 is player 1.
  MemoriaJogo m = field();
  put_structure(m, kTurret, 0, type, kOrigin);
  sw(m, structure(kTurret) + ov_core::structure::kOrderUnit.offset, 0xFFFF);
  sb(m, structure(kTurret) + ov_core::structure::kOrderType.offset, 0xFF);
  sw(m, mm::kSelectedStructures + 2, kTurret);
  return m;
}

// The known esp shows who moves the stack pointer: a direct init_attack call leaves 0x1000, while
// the dispatcher returns 0x1004.
Registers regs(u32 eax, u32 edx, u32 ebx, u32 ecx = 0) {
  Registers r;
  r.eax = eax;
  r.edx = edx;
  r.ebx = ebx;
  r.ecx = ecx;
  r.esp = 0x1000;
  return r;
}

TEST(TurretOrders, TheSelectedTurretTakesThePlayersTarget) {
  struct Case {
    const char* what;
    u8 kind;
    u16 index;
    bool written;
  };
  // Kind and index are compared together: index 12 is refused as a structure, being the turret
  // itself, but accepted as a unit. The refused order still succeeds and returns the turret's
  // address, with both order fields left alone.
  const Case cases[] = {
      {"a unit", 1, 5, true},
      {"a structure", 3, 30, true},
      {"itself", 3, kTurret, false},
      {"a unit with its own index", 1, kTurret, true},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = post(10);
    const auto r = ct::init_attack(m, regs(1, c.kind, c.index, 77));
    ASSERT_TRUE(r) << c.what << ": " << r.error().display();
    EXPECT_EQ(r->eax, structure(kTurret)) << c.what;
    EXPECT_EQ(r->esp, 0x1000u) << c.what;
    EXPECT_EQ(w(m, structure(kTurret) + ov_core::structure::kOrderUnit.offset), c.written ? c.index : 0xFFFF) << c.what;
    EXPECT_EQ(b(m, structure(kTurret) + ov_core::structure::kOrderType.offset), c.written ? c.kind : 0xFF) << c.what;
  }
}

TEST(TurretOrders, ReachIsSevenCellsAndTheOwnersRangeBonus) {
  struct Case {
    const char* what;
    u8 turret_type;
    u8 bonus;
    u8 unit_owner;
    u8 unit_type;
    u16 home;
    u8 al;
  };
  // Squared distances are compared. Without a bonus the limit is 7² = 49, so 7 cells pass and 8
  // (64) fail; a bonus of 2 makes it 9² = 81, so 10 cells (100) fail. The last four cases stand
  // one cell away, so owner and type decide them.
  const Case cases[] = {
      {"7 cells east", 10, 0, 1, 2, cell(47, 40), 1},
      {"8 cells east", 10, 0, 1, 2, cell(48, 40), 0},
      {"7 + 2 cells north with a bonus of 2", 11, 2, 1, 2, cell(40, 31), 1},
      {"7 + 2 + 1 cells north with a bonus of 2", 11, 2, 1, 2, cell(40, 30), 0},
      {"5 by 5 cells (50 > 49)", 10, 0, 1, 2, cell(45, 45), 0},
      {"a neutral unit", 10, 0, 200, 2, cell(41, 40), 0},
      {"type 17 for a type-10 turret", 10, 0, 1, 17, cell(41, 40), 0},
      {"type 17 for a type-11 turret", 11, 0, 1, 17, cell(41, 40), 1},
      {"type 16 for a type-10 turret", 10, 0, 1, 16, cell(41, 40), 0},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = post(c.turret_type);
    sb(m, kRangeBonus, c.bonus);
    put_unit(m, 5, c.unit_owner, c.unit_type, cell(10, 10));
    // Distance runs to the cell in kNextCell. The unit itself is put 30 columns and 30 rows away,
    // so reading its other position would fail the cases that expect 1.
    sw(m, unit(5) + ov_core::unit::kNextCell.offset, c.home);
    const auto r = ct::can_attack(m, regs(kTurret, 1, 5, 5));
    ASSERT_TRUE(r) << c.what << ": " << r.error().display();
    EXPECT_EQ(r->eax & 0xFFu, c.al) << c.what;
  }
}

TEST(TurretOrders, OnlyTurretsReachStructuresAndTheNoTargetKindNeverReaches) {
  struct Case {
    const char* what;
    u8 turret_type;
    u8 kind;
    u8 owner;
    u8 al;
  };
  // Structure 30 lies 3 columns and 2 rows away, 9 + 4 = 13 against 49, so the zeros come from
  // owner, turret type or kind and not from distance. Kind 5 answers 0 without an error, unlike
  // kind 2, which is refused below.
  const Case cases[] = {
      {"a structure in reach", 11, 3, 1, 1},
      {"a neutral structure", 11, 3, 200, 0},
      {"not a turret", 3, 3, 1, 0},
      {"kind 5", 11, 5, 1, 0},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = post(c.turret_type);
    put_structure(m, 30, c.owner, 3, cell(43, 42));
    const auto r = ct::can_attack(m, regs(kTurret, c.kind, 30, 30));
    ASSERT_TRUE(r) << c.what << ": " << r.error().display();
    EXPECT_EQ(r->eax & 0xFFu, c.al) << c.what;
  }
}

TEST(TurretOrders, BadArgumentsAreRefusedBeforeAnyWrite) {
  struct Case {
    const char* what;
    const char* name;
    Registers in;
    EngineError error;
  };
  const Case cases[] = {
      {"player 4", "BatimentInitAttaqueSelect", regs(4, 1, 5),
       EngineError::unported_callee("Turret player", ct::site::kInitAttack)},
      {"nothing selected", "BatimentInitAttaqueSelect", regs(2, 1, 5),
       EngineError::unported_callee("Turret selected structure", ct::site::kInitAttack)},
      {"structure 1000", "BatimentPeutAttaquer", regs(1000, 1, 5),
       EngineError::unported_callee("Turret source structure", ct::site::kCanAttack)},
      {"unit 800", "BatimentPeutAttaquer", regs(kTurret, 1, 800),
       EngineError::unported_callee("Turret target unit", ct::site::kCanAttack)},
      {"structure target 1000", "BatimentPeutAttaquer", regs(kTurret, 3, 1000),
       EngineError::unported_callee("Turret target structure", ct::site::kCanAttack)},
      {"kind 2", "BatimentPeutAttaquer", regs(kTurret, 2, 5),
       EngineError::unported_callee("Turret uninitialized target mode", ct::site::kTargetMode)},
      {"another name", "BatimentPeutAttaque", regs(kTurret, 1, 5), EngineError::unknown_routine(0)},
      {"the order routine's name with a suffix", "BatimentInitAttaqueSelectX", regs(1, 1, 5),
       EngineError::unknown_routine(0)},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = post(11);
    // Offset 4 is player 2's slot; 0xFFFF there means no structure is selected, as the second case
    // needs.
    sw(m, mm::kSelectedStructures + 4, 0xFFFF);
    const auto before = m.read(structure(kTurret), 276);
    // The vector owns its bytes, so the comparison after the call holds even if the routine writes
    // to the record.
    const std::vector<u8> kept(before->begin(), before->end());
    const auto r = by_name(m, c.name, c.in);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error(), c.error) << c.what;
    const auto after = m.read(structure(kTurret), 276);
    EXPECT_EQ(std::vector<u8>(after->begin(), after->end()), kept) << c.what;
  }
}

TEST(TurretOrders, TheDispatcherForwardsBothNamesAndRaisesEsp) {
  MemoriaJogo m = post(10);
  const auto r = ov_core::routine_dispatch::entry(m, "BatimentInitAttaqueSelect", regs(1, 1, 5));
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(r->eax, structure(kTurret));
  EXPECT_EQ(r->esp, 0x1004u);
  EXPECT_EQ(w(m, structure(kTurret) + ov_core::structure::kOrderUnit.offset), 5);
  const auto can = ov_core::routine_dispatch::entry(m, "BatimentPeutAttaquer", regs(kTurret, 5, 0));
  ASSERT_TRUE(can) << can.error().display();
  EXPECT_EQ(can->eax & 0xFFu, 0u);
}

}  // namespace

}  // namespace turret_orders_test
