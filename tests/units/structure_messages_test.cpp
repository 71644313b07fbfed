#include "units/structure_messages.hpp"

#include <gtest/gtest.h>

#include "common/session_addresses.hpp"
#include "frame/routine_table.hpp"
#include "state/structure_record.hpp"
#include "support/map_fixture.hpp"
#include "support/results.hpp"

namespace structure_messages_test {

namespace {

namespace cq = ov_core::structure_messages;
namespace map = ov_test::map;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;

using ov_core::memory::MemoriaJogo;
using ov_core::state::Registers;

Registers regs(u32 eax, u32 edx = 0, u32 ecx = 0) {
  Registers r;
  r.eax = eax;
  r.edx = edx;
  r.ebx = 0x0B;
  r.ecx = ecx;
  r.esp = 0x19FF00;
  return r;
}

// Player records at a spare spot of the data area: players 0 and 2 human,
// 1 and 3 computers.
void players(MemoriaJogo& m) {
  constexpr u32 kRecords = 0x520000;
  map::put32(m, ov_common::session_addresses::kPlayerRecords, kRecords);
  for (u32 p = 0; p < 4; ++p) map::put8(m, kRecords + 20 * p + 1, p % 2 == 0 ? 1 : 2);
}

TEST(CityMessage, AHumanOrUnownedStructureAnswersWithoutSending) {
  auto m = map::game_image();
  players(m);
  struct Case {
    u8 owner;
    u32 eax;
  };
  for (const Case c : {Case{0, 1}, Case{2, 1}, Case{200, 200}, Case{4, 4}}) {
    map::put8(m, map::structure_record(17) + ov_core::structure::kOwner.offset, c.owner);
    const auto r = cq::city_message_registers(m, regs(0xFFFF0011, 0x33, 6));
    ASSERT_TRUE(r.has_value()) << r.error().display();
    EXPECT_EQ(r->eax, c.eax) << int{c.owner};
    EXPECT_EQ(r->edx, 17u);
    EXPECT_EQ(r->ecx, 0x33u);
    EXPECT_EQ(r->ebx, 0x0Bu);
    EXPECT_EQ(r->esp, 0x19FF04u);
  }
  EXPECT_EQ(ov_test::shown(cq::city_message_registers(m, regs(1000, 0, 0))),
            "iagVilleSendMessage invalid structure at 0x484808");
}

// A computer owner's structure: `city` gives the signal, the message goes on
// to the computer's city, which ignores a kind it does not know.
TEST(CityMessage, AComputerOwnersStructureHandsTheMessageOn) {
  auto m = map::game_image();
  players(m);
  map::put8(m, map::structure_record(17) + ov_core::structure::kOwner.offset, 3);
  const auto signal = cq::city(m, 17);
  ASSERT_FALSE(signal.has_value());
  EXPECT_EQ(signal.error().display(), "iagVilleSendMessage AI city handler at 0x48484c");
  const auto sent = cq::city_message(m, 17, 6, 0x33);
  ASSERT_TRUE(sent.has_value());
  EXPECT_EQ(*sent, 0u);
  // An attack is decided by the owner's war lists: no war query comes back.
  const auto attacked = cq::city_message(m, 17, 4, 0x33);
  ASSERT_TRUE(attacked.has_value()) << attacked.error().display();
  EXPECT_EQ(*attacked, 0u);
}

TEST(CityMessage, AnsweredByItsNameOnly) {
  EXPECT_NE(ov_core::frame::find_row(cq::register_routines(), "iagVilleSendMessage"), nullptr);
  for (const char* name : {"SacGetCapacite", "MineGetCapacite", "TuyauEstSortie", "iagvillesendmessage", ""}) {
    EXPECT_EQ(ov_core::frame::find_row(cq::register_routines(), name), nullptr) << name;
  }
}

}  // namespace

}  // namespace structure_messages_test
