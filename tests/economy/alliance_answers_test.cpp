/*
 * Runs the acceptance of an alliance on a game image built in memory and checks what it leaves
 * there: the ally masks of both players, the message box queue and the count of the alliance
 * sympathy event. One table holds the pairs of players with the expected values. Each pair gets a
 * fresh image, because an acceptance changes the very masks, write index and count that the next
 * pair is checked against.
 */
#include "economy/alliance_answers.hpp"

#include <gtest/gtest.h>

#include <string>

#include "economy/economy_routines.hpp"
#include "services/message_boxes.hpp"
#include "state/memory_map.hpp"
#include "state/sympathy_event_record.hpp"
#include "support/map_fixture.hpp"

namespace alliance_answers_test {

namespace {

using ov_core::Bytes;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
using namespace ov_test::map;
namespace mm = ov_core::memory_map;
namespace ms = ov_core::alliance_answers;

constexpr u32 kRecords = 0x3000000;  // player records, 20 bytes each
constexpr u32 kAllianceEvent = mm::kSympathyEvents + ov_core::sympathy_event::kSize * ms::kSympathyAlliance;

u8 mask(const MemoriaJogo& m, u32 player) { return get8(m, kRecords + 20 * player + 6); }

// Players 0 to 4 allied to nobody, player 1 at the machine, the messages of
// new alliances in EVENTS.INI, and an alliance sympathy event that counts
// without acting yet.
MemoriaJogo alliance_image() {
  MemoriaJogo m = game_image();
  const std::string ini = "[TEXTE]\r\n400=Alianca com o jogador 1\r\n401=Alianca com o jogador 2\r\n";
  EXPECT_TRUE(ov_core::message_boxes::install_events(m, Bytes(ini.begin(), ini.end())));
  const std::string name = "C:\\OSTVAR\\EVENTS.INI";
  Bytes bytes(name.begin(), name.end());
  bytes.push_back(0);
  EXPECT_TRUE(m.write(mm::kEventsFileName, bytes));
  EXPECT_TRUE(m.declare(kRecords, Bytes(100, 0)));
  put32(m, mm::kPlayerRecordsCurrent, kRecords);
  put8(m, mm::kLocalPlayer, 1);
  // An event that acts puts its count back to 0, so the high threshold keeps the two counts of an
  // acceptance readable.
  put32(m, kAllianceEvent + ov_core::sympathy_event::kThreshold.offset, 1000);
  return m;
}

TEST(ValideAlliance, BothPlayersBecomeAlliesAndTheLocalOneIsTold) {
  struct Case {
    const char* what;
    u8 a, b;
    u8 mask_a, mask_b;  // afterwards
    u16 message;        // posted to the local player, 0 none
    u32 counted;        // sympathy events counted
  };
  // Bit n of a mask stands for player n: players 1 and 2 end with 1 << 2 = 0x04 and 1 << 1 = 0x02.
  // The message is 399 plus the other player's number: 401 for player 2, 403 for player 4.
  const Case cases[] = {
      {"the local player and player 2", 1, 2, 0x04, 0x02, 401, 2},
      {"player 2 and the local player", 2, 1, 0x02, 0x04, 401, 2},
      {"two players away from the machine", 3, 0, 0x01, 0x08, 0, 2},
      {"the monsters", 1, 4, 0x10, 0x02, 403, 0},  // allied, but they keep no sympathy
      {"a player and itself", 2, 2, 0, 0, 0, 0},
      {"a player past the five", 1, 5, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoriaJogo m = alliance_image();
    const auto r = ms::accept_alliance(m, c.a, c.b);
    ASSERT_TRUE(r) << r.error().display();
    if (c.a < 5) {
      EXPECT_EQ(mask(m, c.a), c.mask_a);
    }
    // The image declares 100 bytes of records, five of 20, so player 5 has no mask to read.
    if (c.b < 5) {
      EXPECT_EQ(mask(m, c.b), c.mask_b);
    }
    EXPECT_EQ(get16(m, mm::kMessageBoxWrite), c.message == 0 ? 0 : 1);
    if (c.message != 0) {
      EXPECT_EQ(get8(m, mm::kMessageBoxes), ov_core::message_boxes::kKindEvent);
      EXPECT_EQ(get16(m, mm::kMessageBoxes + 2), c.message);
    }
    EXPECT_EQ(get32(m, kAllianceEvent + ov_core::sympathy_event::kCount.offset), c.counted);
  }
}

}  // namespace

}  // namespace alliance_answers_test
