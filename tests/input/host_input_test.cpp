/*
 * Follows input from the host into the world and checks where it is refused. host_input::read
 * turns 48 bytes and two lists into a Record, host_input::declare checks that Record against a
 * phase and produces a DeclaredInput, and World takes a DeclaredInput in input_step or
 * start_phase_with_keys. The world steps are tested against limits that declare also has, because
 * a DeclaredInput can be built directly, as the tests do. A refused input must leave the world's
 * snapshot unchanged and the phase function uncalled.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "input/host_input.hpp"
#include "support/state_fixture.hpp"
#include "support/world_fixture.hpp"
#include "util/bytes.hpp"
#include "world/world.hpp"

namespace host_input_test {

namespace {

using ov_core::Bytes;
using ov_core::EngineError;
using ov_core::Result;
using ov_core::u32;
using ov_core::frame::FrameInput;
using ov_core::frame::PhaseResult;
using ov_core::host_input::KeyState;
using ov_core::host_input::Record;
using ov_core::memory::MemoriaJogo;
using ov_core::player::DeclaredInput;
using ov_core::player::InputMessage;
using ov_core::world::Clock;
using ov_core::world::World;

// Lists long enough for every case; a record points into them.
struct Lists {
  // One entry beyond the limits of 65,536 messages and 256 keys, so a case that asks for one too
  // many still points at real storage.
  std::vector<InputMessage> messages = std::vector<InputMessage>(65537, InputMessage{0x200, 0, 0});
  std::vector<KeyState> keys = std::vector<KeyState>(257);
  Lists() {
    // Keys 0 to 255 come once each and entry 256 repeats key 0. The 256-key case needs them
    // distinct, and the 257-key case must fail on the count rather than on the repeat.
    for (u32 k = 0; k < keys.size(); ++k) keys[k] = KeyState{k % 256, 0x8000};
  }
};

// A phase-2 record with a cursor, two messages and two keys.
Record good(const Lists& l) {
  // The record holds plain pointers into the vectors of l, so l must outlive it and the vectors
  // must not be resized. Cases edit elements in place, which keeps the pointers valid.
  Record r;
  // 7 sets the three flags together: 1 for the cursor, 2 for texts, 4 for sounds.
  r.flags = 7;
  // 799 and 599 are the highest accepted coordinates, so the cases with 800 and 600 are one step
  // over.
  r.x = 799;
  r.y = 599;
  r.messages = l.messages.data();
  r.message_count = 2;
  r.keys = l.keys.data();
  r.key_count = 2;
  return r;
}

struct RecordCase {
  std::string name;
  u32 phase;
  std::function<void(Record&, Lists&)> change;
  EngineError error;
};

std::vector<RecordCase> refused_records() {
  using E = EngineError;
  // The number in an invalid_input error is the offending value, or the count where a list is too
  // long, missing or not allowed: dropping a list from the good record reports its count of 2.
  return {
      {"size 40", 2, [](Record& r, Lists&) { r.size = 40; }, E::invalid_input("input record size not 48", 40)},
      {"flags 8", 2, [](Record& r, Lists&) { r.flags = 8; }, E::invalid_input("input flags above 7", 8)},
      {"phase 1", 1, [](Record&, Lists&) {}, E::invalid_frame_phase(1)},
      {"phase 4", 4, [](Record&, Lists&) {}, E::invalid_frame_phase(4)},
      {"65,537 messages", 2, [](Record& r, Lists&) { r.message_count = 65537; },
       E::invalid_input("more than 65536 input messages", 65537)},
      {"257 keys", 2, [](Record& r, Lists&) { r.key_count = 257; }, E::invalid_input("more than 256 input keys", 257)},
      {"messages without a list", 2, [](Record& r, Lists&) { r.messages = nullptr; },
       E::invalid_input("input message list missing", 2)},
      {"keys without a list", 2, [](Record& r, Lists&) { r.keys = nullptr; },
       E::invalid_input("input key list missing", 2)},
      {"a message in phase 3", 3, [](Record& r, Lists&) { r.message_count = 1; },
       E::invalid_input("input messages outside the between-frames phase", 1)},
      {"cursor x 800", 2, [](Record& r, Lists&) { r.x = 800; }, E::invalid_input("cursor x beyond 799", 800)},
      {"cursor y 600", 2, [](Record& r, Lists&) { r.y = 600; }, E::invalid_input("cursor y beyond 599", 600)},
      {"message 0x206", 2, [](Record&, Lists& l) { l.messages[1].message = 0x206; },
       E::invalid_input("input message not a key or mouse message", 0x206)},
      {"message 0xFF", 2, [](Record&, Lists& l) { l.messages[0].message = 0xFF; },
       E::invalid_input("input message not a key or mouse message", 0xFF)},
      {"message 0x102", 2, [](Record&, Lists& l) { l.messages[0].message = 0x102; },
       E::invalid_input("input message not a key or mouse message", 0x102)},
      {"key 256", 2, [](Record&, Lists& l) { l.keys[1].key = 256; }, E::invalid_input("input key above 255", 256)},
      {"key 65 twice", 2,
       [](Record&, Lists& l) {
         // Both entries are set, as entries 0 and 1 start out as the different keys 0 and 1.
         l.keys[0].key = 65;
         l.keys[1].key = 65;
       },
       E::invalid_input("input key given twice", 65)},
  };
}

TEST(HostInput, EachBrokenRuleOfTheRecordIsRefusedWithItsError) {
  for (const RecordCase& c : refused_records()) {
    Lists lists;
    Record r = good(lists);
    c.change(r, lists);
    const auto declared = ov_core::host_input::declare(c.phase, r);
    ASSERT_FALSE(declared.has_value()) << c.name;
    EXPECT_EQ(declared.error(), c.error) << c.name << ": " << declared.error().diagnostic();
  }
}

TEST(HostInput, TheRecordBecomesTheDeclaredInput) {
  Lists lists;
  // The last word packs the cursor position: 0x0064 = 100 in the high half is y and 0x0032 = 50 in
  // the low half is x, the same as r.x and r.y below.
  lists.messages[0] = {0x201, 1, 0x00640032};
  lists.messages[1] = {0x202, 0, 0x00640032};
  lists.keys[0] = {0x11, 0x8000};
  lists.keys[1] = {0x10, 0};
  Record r = good(lists);
  // 5 = 1 + 4: the cursor and sounds are on, and 2 is left out, so capture_texts must come out
  // false.
  r.flags = 5;
  r.x = 50;
  r.y = 100;
  const auto d = ov_core::host_input::declare(2, r);
  ASSERT_TRUE(d.has_value()) << d.error().diagnostic();
  EXPECT_EQ(d->messages, (std::vector<InputMessage>{lists.messages[0], lists.messages[1]}));
  // The list becomes a map ordered by key, and a key with state 0 is kept as an entry rather than
  // dropped.
  EXPECT_EQ(d->keys, (std::map<u32, u32>{{0x10, 0}, {0x11, 0x8000}}));
  EXPECT_TRUE(d->mouse_valid);
  EXPECT_EQ(d->x, 50u);
  EXPECT_EQ(d->y, 100u);
  EXPECT_FALSE(d->capture_texts);
  EXPECT_TRUE(d->capture_sounds);
}

TEST(HostInput, RecordsAtTheLimitsAreAccepted) {
  struct Case {
    std::string name;
    u32 phase;
    std::function<void(Record&)> change;
  };
  const std::vector<Case> cases = {
      {"65,536 messages", 2, [](Record& r) { r.message_count = 65536; }},
      {"256 keys, each once", 2, [](Record& r) { r.key_count = 256; }},
      {"phase 3 with no messages and 20 keys", 3,
       [](Record& r) {
         r.message_count = 0;
         r.key_count = 20;
       }},
      {"no cursor: x 5,000 is ignored", 2,
       [](Record& r) {
         // 6 leaves out flag 1, so the coordinates are not range-checked.
         r.flags = 6;
         r.x = 5000;
         r.y = 7000;
       }},
      {"no lists and no counts", 3,
       [](Record& r) {
         r.messages = nullptr;
         r.message_count = 0;
         r.keys = nullptr;
         r.key_count = 0;
       }},
  };
  for (const Case& c : cases) {
    Lists lists;
    Record r = good(lists);
    c.change(r);
    const auto d = ov_core::host_input::declare(c.phase, r);
    ASSERT_TRUE(d.has_value()) << c.name << ": " << d.error().diagnostic();
    EXPECT_EQ(d->messages.size(), r.message_count) << c.name;
    EXPECT_EQ(d->keys.size(), r.key_count) << c.name;
    if (!d->mouse_valid) {
      // Without a cursor the declared position must be 0,0, not the record's 5,000 and 7,000.
      EXPECT_EQ(d->x + d->y, 0u) << c.name;
    }
  }
}

TEST(HostInput, TheRecordIsReadFromItsFortyEightBytes) {
  Bytes bytes(48, 0);
  // Words 0 to 3, 6 and 10 are the size, flags, x, y, message count and key count. Words 4, 5, 8
  // and 9 hold values that must not end up in the record: its list pointers come from read's
  // arguments.
  const u32 words[12] = {48, 3, 12, 34, 0xDEAD, 0xBEEF, 2, 0, 0xFEED, 0xFACE, 1, 0};
  for (u32 i = 0; i < 12; ++i) ov_core::le::put_u32(bytes.data() + 4 * i, words[i]);
  const InputMessage messages[2] = {{0x200, 0, 0}, {0x201, 0, 0}};
  const KeyState keys[1] = {{32, 0x8000}};
  const Record r = ov_core::host_input::read(bytes, messages, keys);
  EXPECT_EQ(r.size, 48u);
  EXPECT_EQ(r.flags, 3u);
  EXPECT_EQ(r.x, 12u);
  EXPECT_EQ(r.y, 34u);
  EXPECT_EQ(r.messages, messages);
  EXPECT_EQ(r.message_count, 2u);
  EXPECT_EQ(r.keys, keys);
  EXPECT_EQ(r.key_count, 1u);
  // A short record is refused for its size.
  const Record shorter = ov_core::host_input::read(ov_core::ByteView(bytes).first(40), messages, keys);
  // The first word still says 48, so the 40 in the error comes from the number of bytes given.
  // read itself does not fail; declare does.
  EXPECT_EQ(ov_core::host_input::declare(2, shorter).error(),
            EngineError::invalid_input("input record size not 48", 40));
}

// Declared inputs that break a rule, with the error each input step gives.
struct DeclaredCase {
  std::string name;
  u32 phase;
  DeclaredInput input;
  EngineError error;
};

std::vector<DeclaredCase> refused_declared() {
  using E = EngineError;
  std::vector<DeclaredCase> out;
  auto add = [&](std::string name, u32 phase, std::function<void(DeclaredInput&)> f, E e) {
    DeclaredInput d;
    f(d);
    out.push_back({std::move(name), phase, std::move(d), e});
  };
  add(
      "65,537 messages", 2,
      [](DeclaredInput& d) {
        d.messages.assign(65537, InputMessage{0x100, 0, 0});
      },
      E::invalid_input("more than 65536 input messages", 65537));
  add(
      "a message in phase 3", 3,
      [](DeclaredInput& d) {
        d.messages.push_back({0x200, 0, 0});
      },
      E::invalid_input("input messages outside the between-frames phase", 1));
  add(
      "257 keys", 3,
      [](DeclaredInput& d) {
        // These keys run from 0 to 256, so the last is out of range too; the expected error means
        // the count is checked before the key numbers.
        for (u32 k = 0; k < 257; ++k) d.keys[k] = 0;
      },
      E::invalid_input("more than 256 input keys", 257));
  add(
      "key 300", 3, [](DeclaredInput& d) { d.keys[300] = 0x8000; }, E::invalid_input("input key above 255", 300));
  add(
      "message 0x206", 2,
      [](DeclaredInput& d) {
        d.messages.push_back({0x206, 0, 0});
      },
      E::invalid_input("input message not a key or mouse message", 0x206));
  add(
      "cursor x 800", 3,
      [](DeclaredInput& d) {
        d.mouse_valid = true;
        d.x = 800;
      },
      E::invalid_input("cursor x beyond 799", 800));
  add(
      "cursor y 600", 2,
      [](DeclaredInput& d) {
        d.mouse_valid = true;
        d.y = 600;
      },
      E::invalid_input("cursor y beyond 599", 600));
  return out;
}

TEST(HostInput, ARefusedInputLeavesTheWorldAsItWasInEveryMode) {
  for (u32 mode : {0u, 1u, 2u}) {
    for (const DeclaredCase& c : refused_declared()) {
      auto w = World::load(ov_test::state_image(), Clock{0, 0, 20});
      ASSERT_TRUE(w.has_value());
      if (mode != 0) {
        ASSERT_TRUE(w->set_execution_mode(mode).has_value());
      }
      // A step first, so that the world has logs and a cursor to keep.
      const ov_test::FnPhase logs([](MemoriaJogo& m, u32, FrameInput in) -> Result<PhaseResult> {
        ov_core::player::event(m, ov_core::player::event_kind::kOrder, 1, {2, 3});
        return ov_test::passed(in);
      });
      // A cursor at 10,20 differs from the refused ones, so a partly applied input would show up
      // against it.
      DeclaredInput first;
      first.mouse_valid = true;
      first.x = 10;
      first.y = 20;
      ASSERT_TRUE(w->input_step(3, FrameInput{}, first, logs).has_value());
      const ov_test::WorldSnapshot before = ov_test::snapshot(*w);

      // It would succeed if called, which makes the call count the check that the refusal came
      // before the phase ran.
      const ov_test::FnPhase never(
          [](MemoriaJogo&, u32, FrameInput in) -> Result<PhaseResult> { return ov_test::passed(in); });
      const auto out = w->input_step(c.phase, FrameInput{}, c.input, never);
      ASSERT_FALSE(out.has_value()) << c.name;
      EXPECT_EQ(out.error(), c.error) << "mode " << mode << ", " << c.name << ": " << out.error().diagnostic();
      EXPECT_EQ(never.calls(), 0) << c.name;
      EXPECT_EQ(ov_test::difference(before, ov_test::snapshot(*w)), "") << "mode " << mode << ", " << c.name;
    }
  }
}

// Held keys go in through start_phase_with_keys, which takes no phase number but must apply the
// same two key limits as input_step.
TEST(HostInput, HeldKeysAtTheLoadTailFollowTheSameRules) {
  struct Case {
    std::string name;
    std::function<void(DeclaredInput&)> change;
    EngineError error;
  };
  const std::vector<Case> cases = {
      {"key 256", [](DeclaredInput& d) { d.keys[256] = 0x8000; },
       EngineError::invalid_input("input key above 255", 256)},
      {"257 keys",
       [](DeclaredInput& d) {
         for (u32 k = 0; k < 257; ++k) d.keys[k] = 0;
       },
       EngineError::invalid_input("more than 256 input keys", 257)},
  };
  for (const Case& c : cases) {
    auto w = World::load(ov_test::state_image(), Clock{0, 0, 20});
    ASSERT_TRUE(w.has_value());
    ASSERT_TRUE(w->set_execution_mode(1).has_value());
    const ov_test::WorldSnapshot before = ov_test::snapshot(*w);
    const ov_test::FnPhase never(
        [](MemoriaJogo&, u32, FrameInput in) -> Result<PhaseResult> { return ov_test::passed(in); });
    DeclaredInput d;
    // A valid key goes in first, so the refusal depends on the added ones. In the 257-key case the
    // loop overwrites entry 16, and the count stays 257.
    d.keys[16] = 0x8000;
    c.change(d);
    const auto out = w->start_phase_with_keys(FrameInput{}, d, never);
    ASSERT_FALSE(out.has_value()) << c.name;
    EXPECT_EQ(out.error(), c.error) << c.name;
    EXPECT_EQ(never.calls(), 0) << c.name;
    EXPECT_EQ(ov_test::difference(before, ov_test::snapshot(*w)), "") << c.name;
  }
}

TEST(HostInput, InvalidInputNamesTheRuleAndTheValue) {
  const EngineError e = EngineError::invalid_input("cursor x beyond 799", 800);
  EXPECT_EQ(e.kind_number(), 15u);
  EXPECT_EQ(e.diagnostic(), "InvalidInput { what: \"cursor x beyond 799\", value: 800 }");
  EXPECT_EQ(e.display(), e.diagnostic());
  // The value is part of equality, which the error comparisons above rely on to tell one refused
  // number from another.
  EXPECT_NE(e, EngineError::invalid_input("cursor x beyond 799", 801));
}

}  // namespace

}  // namespace host_input_test
