/*
 * Checks small queries that read a game memory image: the contents of sacks and mines, pipe exits,
 * and messages to structures. Some are called directly, others by name through entry, which takes
 * a set of registers and returns them with the answer in eax and esp raised by 4. Bad indexes and
 * unknown names come back as errors, compared here by their text.
 */
#include "units/queries.hpp"

#include <gtest/gtest.h>

#include "support/map_fixture.hpp"

namespace queries_test {

namespace {

namespace cq = ov_core::queries;
namespace map = ov_test::map;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;

TEST(SackQuery, TheAmountOfASackInTheLowWord) {
  auto m = map::game_image();
  const u16 cell = 5 + 256 * 7;
  map::put8(m, map::kObjectMap + cell, 37);
  struct Case {
    u8 code;
    u32 value;
  };
  // Classes 66 and 68 give the amount, while 65 and 69 on either side give 0. The high word still
  // holds the upper half of the object map's address, so only the low word is the amount.
  for (const Case c : {Case{65, 0}, Case{66, (map::kObjectMap & 0xFFFF0000u) + 37},
                       Case{68, (map::kObjectMap & 0xFFFF0000u) + 37}, Case{69, 0}, Case{0, 0}}) {
    map::put8(m, map::kClassMap + cell, c.code);
    EXPECT_EQ(*cq::sack(m, cell), c.value) << int{c.code};
  }
}

using ov_core::memory::MemoriaJogo;
using ov_core::state::Registers;

// The fixed ebx and esp let a test see that ebx is preserved and that esp moves from 0x19FF00 to
// 0x19FF04.
Registers regs(u32 eax, u32 edx = 0, u32 ecx = 0) {
  Registers r;
  r.eax = eax;
  r.edx = edx;
  r.ebx = 0x0B;
  r.ecx = ecx;
  r.esp = 0x19FF00;
  return r;
}

// Gives "ok" on success, so an unexpected answer also fails the text comparison.
std::string failure(const ov_core::Result<Registers>& r) { return r.has_value() ? "ok" : r.error().display(); }

// Player records at a spare spot of the data area: players 0 and 2 human,
// 1 and 3 computers.
void players(MemoriaJogo& m) {
  constexpr u32 kRecords = 0x520000;
  // The records are reached through a pointer at this address. Each takes 20 bytes with the kind
  // in byte 1, so player 2's kind is at 0x520000 + 41.
  map::put32(m, 0x5080A8, kRecords);
  for (u32 p = 0; p < 4; ++p) map::put8(m, kRecords + 20 * p + 1, p % 2 == 0 ? 1 : 2);
}

TEST(CityMessage, AHumanOrUnownedStructureAnswersWithoutSending) {
  auto m = map::game_image();
  players(m);
  struct Case {
    u8 owner;
    u32 eax;
  };
  // Human owners answer 1; owners 4 and 200, which have no record here, come back as their own
  // number.
  for (const Case c : {Case{0, 1}, Case{2, 1}, Case{200, 200}, Case{4, 4}}) {
    map::put8(m, map::structure_record(17) + 4, c.owner);
    // The structure is the low word of eax, 0x11 = 17, and the high word is ignored. On return edx
    // holds that index and ecx the old edx.
    const auto r = cq::entry(m, "iagVilleSendMessage", regs(0xFFFF0011, 0x33, 6));
    ASSERT_TRUE(r.has_value()) << r.error().display();
    EXPECT_EQ(r->eax, c.eax) << int{c.owner};
    EXPECT_EQ(r->edx, 17u);
    EXPECT_EQ(r->ecx, 0x33u);
    EXPECT_EQ(r->ebx, 0x0Bu);
    EXPECT_EQ(r->esp, 0x19FF04u);
  }
  EXPECT_EQ(failure(cq::entry(m, "iagVilleSendMessage", regs(1000, 0, 0))),
            "iagVilleSendMessage invalid structure at 0x484808");
}

// A computer owner's structure: `city` gives the signal, the message goes on
// to the computer's city, which ignores a kind it does not know.
TEST(CityMessage, AComputerOwnersStructureHandsTheMessageOn) {
  auto m = map::game_image();
  players(m);
  // Owner 3 is one of the computer players planted above.
  map::put8(m, map::structure_record(17) + 4, 3);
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

TEST(MineQuery, TheRemainingCapacityOfAMine) {
  auto m = map::game_image();
  // Entries are 4 bytes with the capacity in the upper half. Index 19 is the last one accepted,
  // since 20 is refused below.
  map::put16(m, 0x509954 + 4 * 19 + 2, 0x1234);
  const auto r = cq::entry(m, "MineGetCapacite", regs(0xFFFF0013));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->eax, 0x1234u);
  EXPECT_EQ(r->esp, 0x19FF04u);
  EXPECT_EQ(failure(cq::entry(m, "MineGetCapacite", regs(20))), "MineGetCapacite invalid index at 0x475541");
}

TEST(PipeQuery, APipeIsAnExitWhileItsDoorOpensAtFrame15) {
  auto m = map::game_image();
  const u32 record = map::structure_record(40);
  struct Case {
    u8 frame;
    u8 direction;
    u32 flag;
  };
  // Both conditions are needed: frame 15 with direction 0 gives no exit, nor does frame 14 with a
  // non-zero direction.
  for (const Case c : {Case{15, 1, 1}, Case{15, 0, 0}, Case{7, 1, 0}, Case{14, 9, 0}}) {
    map::put8(m, record + 118, c.frame);
    map::put8(m, record + 117, c.direction);
    const auto r = cq::entry(m, "TuyauEstSortie", regs(40));
    ASSERT_TRUE(r.has_value());
    // Only the low byte is the answer; the bits above it are left over from the record's address.
    EXPECT_EQ(r->eax, (record & 0x5FFF00u) + c.flag);
  }
  EXPECT_EQ(failure(cq::entry(m, "TuyauEstSortie", regs(1000))), "TuyauEstSortie invalid structure at 0x420c7c");
}

TEST(SackQuery, AnsweredByNameTheEntryRaisesEsp) {
  auto m = map::game_image();
  const u16 cell = 5 + 256 * 7;
  map::put8(m, map::kClassMap + cell, 65);
  const auto r = cq::entry(m, "SacGetCapacite", regs(cell));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->eax, 0u);
  EXPECT_EQ(r->esp, 0x19FF04u);
  // Names must match exactly, in full and in letter case.
  for (const char* name : {"SacGetCapacit", "MineGetIndice", "sacGetCapacite", ""}) {
    EXPECT_EQ(failure(cq::entry(m, name, regs(cell))), "unknown S1 query at 0x0") << name;
  }
}

}  // namespace

}  // namespace queries_test
