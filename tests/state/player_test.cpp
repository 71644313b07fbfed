/*
 * Exercises the player functions against an in-memory game image: event logging, order slots, key
 * states, selections, unit records and the request lists drawn from the log. Tests start from an
 * empty image or from player_image, and attach a runtime when they need a log or key states. The
 * runtime's phase and frame reappear in the logged words, which is why they are set to
 * recognisable numbers. Effects are checked in the image's raw words and in the runtime's events,
 * and failures by the error returned.
 */
#include "state/player.hpp"
#include "state/memory_map.hpp"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "state/memory.hpp"
#include "support/fixture.hpp"

namespace player_test {

namespace {

using ov_core::EngineError;
using ov_core::i32;
using ov_core::u16;
using ov_core::u32;
using ov_core::memory::MemoriaJogo;
using ov_test::kFixtureOrderSlots;
using ov_test::kFixtureUnits;
using ov_test::player_image;
namespace player = ov_core::player;
namespace kind = ov_core::player::event_kind;

player::Runtime runtime(u32 phase, u32 frame) {
  player::Runtime r;
  r.phase = phase;
  r.frame = frame;
  return r;
}

// --- Event log -----------------------------------------------------------------

TEST(PlayerEvent, LoggingFollowsTheRuntimeAndTheRecordAllFlag) {
  struct Case {
    u32 kind;
    bool attached;
    bool record_all;
    bool logged;
  };
  // Peeks and keys are logged only with the record-all flag, orders and sounds also without it.
  // The last two rows show that the flag cannot replace a runtime.
  const Case cases[] = {
      {kind::kPeek, true, true, true},    {kind::kKey, true, true, true},    {kind::kPeek, true, false, false},
      {kind::kKey, true, false, false},   {kind::kOrder, true, false, true}, {kind::kSound, true, false, true},
      {kind::kOrder, false, true, false}, {kind::kKey, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " attached " << c.attached << " record " << c.record_all);
    MemoriaJogo image;
    image.set_record_all(c.record_all);
    if (c.attached) image.attach_runtime(runtime(3, 41));
    player::event(image, c.kind, 0x401000, {5, 6});
    if (!c.attached) {
      // Logging must not create a runtime as a side effect. The loop moves on here because the
      // checks below dereference it.
      EXPECT_FALSE(image.runtime());
      continue;
    }
    ASSERT_EQ(image.runtime()->events.size(), c.logged ? 1u : 0u);
    if (c.logged) {
      // Four header words (kind, phase, address, frame) come before the data. The ten words not
      // listed are zero-initialised, so the comparison also requires unused data words to be zero.
      const std::array<u32, 16> words{c.kind, 3, 0x401000, 41, 5, 6};
      EXPECT_EQ(image.runtime()->events[0].words, words);
    }
  }
}

TEST(PlayerEvent, KeepsTwelveDataWords) {
  MemoriaJogo image;
  image.attach_runtime(runtime(2, 1));
  player::event(image, kind::kDispatched, 0x460203, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  const player::PlayerEvent& e = image.runtime()->events.at(0);
  EXPECT_EQ(e.data(0), 1u);
  EXPECT_EQ(e.data(11), 12u);
  // Sixteen words less the four of the header leave data indices 0 to 11; index 12 is one past
  // them and reads as 0.
  EXPECT_EQ(e.data(12), 0u);
}

// --- Orders --------------------------------------------------------------------

TEST(PlayerOrder, StoresSixteenBitWordsAndLogsTheFullTagAndLastWords) {
  MemoriaJogo image = player_image();
  image.set_record_all(false);  // orders are logged regardless
  image.attach_runtime(runtime(3, 100));
  const auto slot = player::order_word(image, 0x102, 0x10028, {0x12345, 0x1FFFF, 0xABCDE, 0x70000}, 0x45F000);
  ASSERT_TRUE(slot);
  EXPECT_EQ(*slot, kFixtureOrderSlots + 16 * 2);  // player taken by its low 8 bits
  EXPECT_EQ(*image.u16(*slot), 0x0028);
  EXPECT_EQ(*image.u16(*slot + 2), 0x2345);
  EXPECT_EQ(*image.u16(*slot + 4), 0xFFFF);
  EXPECT_EQ(*image.u16(*slot + 6), 0xBCDE);
  EXPECT_EQ(*image.u16(*slot + 8), 0x0000);

  ASSERT_EQ(image.runtime()->events.size(), 1u);
  // The log and the slot cut values differently. The player is logged as 2 and the first two words
  // as their low 16 bits, but the tag stays 0x10028 and the last two words stay 0xABCDE and
  // 0x70000, although the slot holds 0x0028, 0xBCDE and 0.
  const std::array<u32, 16> words{kind::kOrder, 3, 0x45F000, 100, 2, 0x10028, 0x2345, 0xFFFF, 0xABCDE, 0x70000};
  EXPECT_EQ(image.runtime()->events[0].words, words);
}

TEST(PlayerOrder, WithoutRuntimeWritesButLogsNothing) {
  MemoriaJogo image = player_image();
  ASSERT_TRUE(player::order(image, 0, ov_core::OrderTag::Deselect, {1, 2, 3, 4}, 0x45F000));
  EXPECT_EQ(*image.u16(kFixtureOrderSlots), 3);
  EXPECT_FALSE(image.runtime());
}

TEST(PlayerOrder, RefusesPlayersWithoutASlot) {
  MemoriaJogo image = player_image();
  // The copy is taken before the call so that the comparison can show a refused order changed
  // nothing in the image.
  const MemoriaJogo before = image.clone();
  EXPECT_EQ(player::order(image, 5, ov_core::OrderTag::Deselect, {1, 2, 3, 4}, 0x45F111).error().kind(),
            EngineError::Kind::UnportedCallee);
  EXPECT_EQ(image, before);
}

TEST(PlayerOrder, AFailingWriteKeepsTheEarlierOnes) {
  MemoriaJogo image = player_image();
  // Player 1's slot points at the last four bytes of the slot region.
  const u32 tail = kFixtureOrderSlots + 16 * 5 - 4;
  // Slot pointers are four bytes apart, so +4 is player 1's. The region ends 80 bytes from its
  // start and tail is at 76, which leaves room for two 16-bit words.
  ASSERT_TRUE(image.set_u32(ov_core::memory_map::kOrderSlots + 4, tail));
  image.attach_runtime(runtime(3, 0));
  EXPECT_EQ(player::order(image, 1, ov_core::OrderTag::Unload, {7, 8, 9, 10}, 0x45F000).error(),
            EngineError::undeclared_access(tail + 4, 2));
  // The 9 is the Unload tag, which comes first in a slot, not the third word of the list. The 7
  // follows it, and the 8 would land at tail + 4, where the write fails. Nothing is rolled back,
  // and the failed order is not logged.
  EXPECT_EQ(*image.u16(tail), 9);
  EXPECT_EQ(*image.u16(tail + 2), 7);
  EXPECT_TRUE(image.runtime()->events.empty());
}

// --- Keys ----------------------------------------------------------------------

TEST(PlayerKey, ReadsTheDeclaredStateAsASigned16BitValue) {
  struct Case {
    u32 key;
    i32 value;
    u32 logged_state;
  };
  // The result is the low 16 bits read as two's complement, while the log keeps the full state:
  // 0x18001 is cut to 0x8001, which is 32769 - 65536 = -32767, yet 0x18001 is logged.
  const Case cases[] = {
      {0x41, 0, 0},             // absent
      {0x10, -32768, 0x8000},   // down
      {0x11, 1, 1},             // pressed since the last read
      {0x12, -32767, 0x18001},  // only the low 16 bits count
      {0x13, 0x7FFF, 0x7FFF},
  };
  MemoriaJogo image;
  player::Runtime r = runtime(3, 7);
  r.input.keys = {{0x10, 0x8000}, {0x11, 1}, {0x12, 0x18001}, {0x13, 0x7FFF}};
  image.attach_runtime(r);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const auto v = player::key(image, c.key, 0x43A000);
    ASSERT_TRUE(v);
    EXPECT_EQ(*v, c.value);
    const std::array<u32, 16> words{kind::kKey, 3, 0x43A000, 7, c.key, c.logged_state};
    // One image serves all the cases and its log grows, so the newest event belongs to this case.
    EXPECT_EQ(image.runtime()->events.back().words, words);
  }
  EXPECT_EQ(image.runtime()->events.size(), std::size(cases));
}

TEST(PlayerKey, LogsOnlyWithRecordAll) {
  MemoriaJogo image;
  image.set_record_all(false);
  image.attach_runtime(runtime(3, 7));
  ASSERT_TRUE(player::key(image, 1, 0x43A000));
  EXPECT_TRUE(image.runtime()->events.empty());
}

TEST(PlayerKey, NeedsARuntime) {
  MemoriaJogo image;
  // The address given by the caller comes back in the error, so the failure can be traced to the
  // call site.
  EXPECT_EQ(player::key(image, 0x10, 0x43A123).error(),
            EngineError::unported_callee("declared GetAsyncKeyState", 0x43A123));
}

// --- Selections and units ------------------------------------------------------

TEST(PlayerSelection, ReadsCountFirstAndIndices) {
  MemoriaJogo image = player_image();
  ov_test::set_selection(image, 1, {7, 3, 0x2FF});
  EXPECT_EQ(*player::count(image, 1), 3);
  EXPECT_EQ(*player::first(image, 1), 7);
  EXPECT_EQ(*player::selections(image, 1), (std::vector<u32>{7, 3, 0x2FF}));
  // Player 0's list is empty.
  EXPECT_EQ(*player::count(image, 0), 0);
  // An empty list gives 0xFFFF as its first unit, not an error and not 0, which is a valid unit
  // index.
  EXPECT_EQ(*player::first(image, 0), 0xFFFF);
  EXPECT_TRUE(player::selections(image, 0)->empty());
  // Players are taken by their low 8 bits.
  EXPECT_EQ(*player::first(image, 0x101), 7);
  EXPECT_EQ(*player::selected_structure(image, 2), 0xFFFF);
  // Entries are two bytes per player, so player 3's is at +6.
  ASSERT_TRUE(image.set_u16(ov_core::memory_map::kSelectedStructures + 6, 12));
  EXPECT_EQ(*player::selected_structure(image, 3), 12);
  // Outside the declared lists the image's error comes through.
  EXPECT_EQ(player::count(image, 4).error(),
            EngineError::undeclared_access(ov_core::memory_map::kSelectionLists + 4 * player::kSelectionStride, 2));
}

TEST(PlayerUnit, AddressesRecordsFromTheUnitTable) {
  MemoriaJogo image = player_image();
  EXPECT_EQ(*player::unit(image, 0), kFixtureUnits);
  EXPECT_EQ(*player::unit(image, 3), kFixtureUnits + 3 * 276);
  EXPECT_EQ(*player::unit(image, 0x10003), kFixtureUnits + 3 * 276);  // low 16 bits

  // A record must end at or below 2^32.
  ASSERT_TRUE(image.set_u32(ov_core::memory_map::kUnitTablePtr, 0xFFFFFEEC - 276));
  // 0xFFFFFEEC + 276 is exactly 2^32, so unit 1 is the last record that fits; unit 2 would start
  // at 2^32 and is refused.
  EXPECT_EQ(*player::unit(image, 1), 0xFFFFFEECu);
  EXPECT_EQ(player::unit(image, 2).error(), EngineError::address_overflow());
  ASSERT_TRUE(image.set_u32(ov_core::memory_map::kUnitTablePtr, 0xFFF00000));  // would wrap to a low address
  // 0xFFFF * 276 is 0x113FEEC, and adding it to 0xFFF00000 gives 0x10103FEEC. Cut to 32 bits that
  // would be 0x0103FEEC, a plausible address, so the overflow has to be caught before the sum is
  // narrowed.
  EXPECT_EQ(player::unit(image, 0xFFFF).error(), EngineError::address_overflow());
}

TEST(PlayerUnit, AliveIgnoresTheDyingBit) {
  struct Case {
    ov_core::u8 state;
    bool alive;
  };
  // The dying bit has the value 4. The pairs 0 and 4, 1 and 5, 0xFB and 0xFF differ only in that
  // bit and must give the same answer.
  const Case cases[] = {{0, false}, {4, false}, {5, true}, {1, true}, {7, true}, {0xFB, true}, {0xFF, true}};
  MemoriaJogo image = player_image();
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.state));
    ov_test::set_unit(image, 2, 0, 1, c.state);
    EXPECT_EQ(*player::alive(image, 2), c.alive);
  }
}

// --- Fixture request lists -----------------------------------------------------

TEST(PlayerFixtureRequests, ListTextAndSoundEventsInLoggingOrder) {
  MemoriaJogo image;
  // Without a runtime the lists are empty rather than an error, the same as with a runtime that
  // has logged nothing.
  EXPECT_TRUE(player::fixture_text_requests(image).empty());
  EXPECT_TRUE(player::fixture_sound_requests(image).empty());

  image.attach_runtime(runtime(3, 2));
  EXPECT_TRUE(player::fixture_text_requests(image).empty());
  player::event(image, kind::kSound, 0x4490F8, {1, 80, 0x20800, 0x3100104, 1, 1, 90});
  player::event(image, kind::kText, 0x470000, {12});
  player::event(image, kind::kOrder, 0x45F000, {0, 3});
  player::event(image, kind::kText, 0x470010, {13, 99});
  player::event(image, kind::kSound, 0x447D72, {1, 2, 3, 4, 5, 1, 0});
  player::event(image, kind::kKey, 0x43A000, {1, 0});

  // Each text entry is the event's address and its first two data words; the first event gave only
  // one, so its second reads 0. The order and key events logged in between are left out.
  EXPECT_EQ(player::fixture_text_requests(image),
            (std::vector<std::array<u32, 3>>{{0x470000, 12, 0}, {0x470010, 13, 99}}));
  // Sound entries carry the address and seven data words, again in logging order.
  EXPECT_EQ(player::fixture_sound_requests(image),
            (std::vector<std::array<u32, 8>>{{0x4490F8, 1, 80, 0x20800, 0x3100104, 1, 1, 90},
                                             {0x447D72, 1, 2, 3, 4, 5, 1, 0}}));
}

}  // namespace

}  // namespace player_test
