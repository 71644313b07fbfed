#include "world/campaign_screens.hpp"
#include "common/input_codes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "input/host_input.hpp"
#include "input/player_input.hpp"
#include "mission/play_start.hpp"
#include "state/memory_map.hpp"
#include "state/player.hpp"
#include "support/fixture.hpp"
#include "support/noted_screens.hpp"
#include "support/temp_dir.hpp"
#include "testkit/stage_tick.hpp"
#include "testkit/synthetic_cd.hpp"
#include "world/save.hpp"
#include "world/world.hpp"

namespace campaign_screens_test {

namespace {

using ov_core::EngineError;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
using ov_core::world::World;
namespace mm = ov_core::memory_map;
namespace cs = ov_core::campaign_screens;
namespace hi = ov_core::host_input;

constexpr u32 kSamples = 0x3400000;  // one sample word per device
constexpr u32 kEscapeSite = ov_core::player_input::kStopSoundsSite;
constexpr u32 kEscape = ov_common::code(ov_common::VirtualKey::Escape);

u8 get8(const MemoriaJogo& m, u32 a) { return *m.u8(a); }
u32 get32(const MemoriaJogo& m, u32 a) { return *m.u32(a); }
void put8(MemoriaJogo& m, u32 a, u8 v) { ASSERT_TRUE(m.set_u8(a, v)); }
void put32(MemoriaJogo& m, u32 a, u32 v) { ASSERT_TRUE(m.set_u32(a, v)); }

u32 device(u32 d) { return mm::kSoundDevices + mm::kSoundDeviceSize * d; }

// The sound devices all free, each pointing at its own sample word (all
// silent), with a runtime that logs.
MemoriaJogo sound_image() {
  MemoriaJogo m = ov_test::image_with(
      {{mm::kSoundDevices, mm::kSoundDeviceSize * mm::kSoundDeviceCount}, {kSamples, 4 * mm::kSoundDeviceCount}});
  for (u32 d = 0; d < mm::kSoundDeviceCount; ++d) {
    put32(m, device(d) + mm::kSoundDeviceSample, kSamples + 4 * d);
    put32(m, kSamples + 4 * d, 0xFFFFFFFF);
  }
  m.attach_runtime(ov_core::player::Runtime{});
  return m;
}

TEST(StopAllSound, SilencesStoppedDevicesAndTellsTheHost) {
  struct Case {
    const char* what;
    u8 state;
    u32 sample;
    bool refused;
    u32 address;  // of the refusal
    u8 state_after;
    u32 sample_after;
  };
  constexpr u32 kLive = 0x1234;
  const Case cases[] = {
      {"every device free", 0, kLive, false, 0, 0, kLive},
      {"a stopped device with a live sample", 3, kLive, false, 0, 0, 0xFFFFFFFF},
      {"a stopped device already silent", 3, 0xFFFFFFFF, false, 0, 3, 0xFFFFFFFF},
      {"a queued device already silent", 2, 0xFFFFFFFF, false, 0, 2, 0xFFFFFFFF},
      {"a queued device with a live sample", 2, kLive, true, 0x48AF1B, 2, kLive},
      {"a playing device", 1, kLive, true, 0x489E35, 1, kLive},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoriaJogo m = sound_image();
    put8(m, device(7) + mm::kSoundDeviceState, c.state);
    put32(m, device(7) + mm::kSoundDeviceWord, 99);
    put32(m, kSamples + 4 * 7, c.sample);
    const auto r = cs::stop_sounds(m, kEscapeSite);
    if (c.refused) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().kind(), EngineError::Kind::UnportedCallee);
      EXPECT_EQ(r.error().address(), c.address);
    } else {
      ASSERT_TRUE(r) << r.error().display();
    }
    EXPECT_EQ(get8(m, device(7) + mm::kSoundDeviceState), c.state_after);
    EXPECT_EQ(get32(m, kSamples + 4 * 7), c.sample_after);
    const bool silenced = c.sample != c.sample_after;
    EXPECT_EQ(get32(m, device(7) + mm::kSoundDeviceWord), silenced ? 0u : 99u);
    // The host is told first, whatever follows.
    const auto& events = m.runtime()->events;
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind(), ov_core::player::event_kind::kSound);
    EXPECT_EQ(events[0].site(), kEscapeSite);
    EXPECT_EQ(events[0].data(0), 2u);
    EXPECT_EQ(events[0].data(1), 0u);
  }
}

// The campaign flow's in-game menu: only the local player's, only from
// another screen, never out of the multiplayer screens (the menu itself:
// tests/frontend).
TEST(CampaignScreens, TheInGameMenuIsMenuInitsToThePauseMenu) {
  struct Case {
    const char* what;
    u8 player;
    u8 mode_before;
    std::optional<EngineError> refusal;
  };
  const Case cases[] = {
      {"a player not at the machine", 1, 18, std::nullopt},
      {"already in the menu", 0, 16, std::nullopt},
      {"out of a multiplayer screen", 0, 7,
       EngineError::unported_callee("MenuInit multiplayer source bitmaps", 0x4682F5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoriaJogo m = ov_test::image_with({{mm::kGameMode, 1}, {mm::kLocalPlayer, 1}});
    put8(m, mm::kGameMode, c.mode_before);
    put8(m, mm::kLocalPlayer, 0);
    const auto r = cs::campaign()->open_in_game_menu(m, c.player);
    if (c.refusal) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), *c.refusal);
      continue;
    }
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_FALSE(*r);
    EXPECT_EQ(get8(m, mm::kGameMode), c.mode_before);
  }
}

// The synthetic CD written as an installation, as `ovtool mkcd` writes it.
// Removed when the tests end.
const ov_test::TempDir& installed() {
  static const ov_test::TempDir dir;
  static const bool written = [] {
    std::string error;
    if (!ov_test::write_synthetic_cd(dir.path(), error)) ADD_FAILURE() << error;
    return true;
  }();
  static_cast<void>(written);
  return dir;
}

// MONDE02.ETA in play as `ovtool step --stage MONDE02.ETA --mode M` starts it.
std::optional<World> stage_world(u32 mode) {
  auto started = ov_core::play_start::stage(installed().str(), "MONDE02.ETA", {});
  EXPECT_TRUE(started.has_value());
  if (!started) return std::nullopt;
  auto world = ov_core::play_start::world(std::move(started->image), {0, mode, 1});
  EXPECT_TRUE(world.has_value());
  if (!world) return std::nullopt;
  return std::move(*world);
}

struct Played {
  std::vector<std::string> digests;  // after each frame that ran whole, from frame 0
  std::optional<EngineError> error;
  std::string error_at;
  std::string digest_at_error;
  bool unchanged = false;  // the failed phase left the image as it found it
};

// Plays the world as `ovtool step --input` does with the script
//   capture sounds
//   5 key down escape
// frame 0 the start phase, then phases 2 and 3 of frames 1 to `frames`
// through the input step, until a phase fails.
Played play_escape(World& world, u32 frames) {
  Played out;
  auto in = world.frame_step(1, ov_core::play_start::host_input());
  EXPECT_TRUE(in.has_value());
  if (!in) return out;
  out.digests.push_back(ov_test::image_sha256(world.memory()));
  const hi::KeyState held{kEscape, 0x8000};
  const ov_core::player::InputMessage down{ov_common::code(ov_common::WindowMessage::KeyDown), kEscape, 0};
  for (u32 f = 1; f <= frames; ++f) {
    for (const u32 phase : {2u, 3u}) {
      hi::Record record;
      record.flags = hi::kFlagSounds;
      if (f >= 5) {
        record.keys = &held;
        record.key_count = 1;
      }
      if (f == 5 && phase == 2) {
        record.messages = &down;
        record.message_count = 1;
      }
      auto declared = hi::declare(phase, record);
      EXPECT_TRUE(declared.has_value());
      if (!declared) return out;
      const std::string before = ov_test::image_sha256(world.memory());
      auto next = world.input_step(phase, *in, std::move(*declared));
      if (!next) {
        out.error = next.error();
        out.error_at = "frame " + std::to_string(f) + " phase " + std::to_string(phase);
        out.digest_at_error = ov_test::image_sha256(world.memory());
        out.unchanged = out.digest_at_error == before;
        return out;
      }
      in = std::move(next);
    }
    out.digests.push_back(ov_test::image_sha256(world.memory()));
  }
  return out;
}

// A world given no screens answers as the campaign flow does, in every mode:
// Escape silences the sounds and the menu order that follows opens the pause
// menu, which a stage started on its own cannot fill: its message table was
// never loaded. The phase fails and leaves the world as it was. The digests
// are the command-line tool's for the same run.
TEST(CampaignScreens, AWorldWithoutScreensPlaysEscapeAsTheToolDoes) {
  for (const u32 mode : {0u, 1u, 2u}) {
    SCOPED_TRACE(mode);
    std::optional<World> world = stage_world(mode);
    ASSERT_TRUE(world.has_value());
    EXPECT_EQ(world->screens(), cs::campaign());
    const Played played = play_escape(*world, 8);
    ASSERT_EQ(played.digests.size(), 5u);
    EXPECT_EQ(played.digests[0], "003c185cc36eaf517a451c7c03f59bdfe16e2f3dd99c9d218b26f0fd244f2c5b");
    EXPECT_EQ(played.digests[4], "c08f1cde9849d11d0584a5ca2cf5239c1eca6cfb2d75ac50486b4bacb32cd421");
    ASSERT_TRUE(played.error.has_value());
    EXPECT_EQ(played.error_at, "frame 5 phase 3");
    EXPECT_EQ(*played.error,
              EngineError::unported_callee("TextGetMessage with the text table pointer 0x5099a4 = 0 (texts not loaded)",
                                           0x478A47));
    EXPECT_EQ(played.digest_at_error, "b470ad659e1b89072551fce80c108625e3d5e3c4687545418e90cf4530f6dc3b");
    EXPECT_TRUE(played.unchanged);
  }
}

// Screens the host gives receive the game's requests, in every mode, and a
// world made from the world by its steps keeps them.
TEST(CampaignScreens, TheHostsScreensReceiveTheRequests) {
  for (const u32 mode : {0u, 1u, 2u}) {
    SCOPED_TRACE(mode);
    std::optional<World> world = stage_world(mode);
    ASSERT_TRUE(world.has_value());
    const auto noted = std::make_shared<ov_test::NotedScreens>();
    world->set_screens(noted);
    const Played played = play_escape(*world, 6);
    EXPECT_FALSE(played.error.has_value()) << played.error_at << ": " << played.error->display();
    EXPECT_EQ(world->screens(), noted);
    EXPECT_EQ(world->memory().screens(), noted);
    // Escape held in frames 5 and 6: the silence each time it is read, the
    // menu once for the local player.
    ASSERT_FALSE(noted->asked.empty());
    EXPECT_EQ(noted->asked.front(), "stop " + std::to_string(kEscapeSite));
    EXPECT_NE(std::find(noted->asked.begin(), noted->asked.end(), "menu 0"), noted->asked.end());
    // Null gives the campaign flow's back.
    world->set_screens(nullptr);
    EXPECT_EQ(world->screens(), cs::campaign());
    EXPECT_EQ(world->memory().screens(), cs::campaign());
  }
}

// A saved game holds no screens: the resumed world answers with the ones
// given, or with the campaign flow's.
TEST(CampaignScreens, AResumedWorldAnswersWithTheScreensGiven) {
  std::optional<World> world = stage_world(0);
  ASSERT_TRUE(world.has_value());
  const auto noted = std::make_shared<ov_test::NotedScreens>();
  world->set_screens(noted);
  const auto bytes = ov_core::save::encode(*world, ov_core::save::ResumeState{});
  ASSERT_TRUE(bytes.has_value());
  const auto plain = ov_core::save::decode(*bytes);
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(plain->world.screens(), cs::campaign());
  const auto given = ov_core::save::decode(*bytes, noted);
  ASSERT_TRUE(given.has_value());
  EXPECT_EQ(given->world.screens(), noted);
  EXPECT_EQ(given->world.memory().screens(), noted);
}

}  // namespace

}  // namespace campaign_screens_test
