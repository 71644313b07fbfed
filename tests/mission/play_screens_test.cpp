/*
 * Checks how sounds are stopped and how the in-game menu is requested, first through the campaign
 * flow and the play screens directly, then through the input's installed hook. Each case builds a
 * fresh memory image, sets a few bytes, makes the call and compares the result and the bytes left
 * behind. The installed screens are state shared by the whole process, so the last test must leave
 * none installed.
 */
#include "mission/play_screens.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "input/player_orders.hpp"
#include "input/player_screens.hpp"
#include "mission/campaign_flow.hpp"
#include "state/memory_map.hpp"
#include "state/player.hpp"
#include "support/fixture.hpp"

namespace play_screens_test {

namespace {

using ov_core::EngineError;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
namespace mm = ov_core::memory_map;
namespace screens = ov_core::player_screens;

constexpr u32 kSamples = 0x3400000;  // one sample word per device

u8 get8(const MemoriaJogo& m, u32 a) { return *m.u8(a); }
u32 get32(const MemoriaJogo& m, u32 a) { return *m.u32(a); }
// ASSERT_TRUE needs a function returning void. A failed write ends only this helper; the test
// records the failure and runs on.
void put8(MemoriaJogo& m, u32 a, u8 v) { ASSERT_TRUE(m.set_u8(a, v)); }
void put32(MemoriaJogo& m, u32 a, u32 v) { ASSERT_TRUE(m.set_u32(a, v)); }

u32 device(u32 d) { return mm::kSoundDevices + mm::kSoundDeviceSize * d; }

// The sound devices all free, each pointing at its own sample word (all
// silent), with a runtime that logs.
MemoriaJogo sound_image() {
  MemoriaJogo m = ov_test::image_with({{mm::kSoundDevices, mm::kSoundDeviceSize * mm::kSoundDeviceCount},
                                       {kSamples, 4 * mm::kSoundDeviceCount}});
  for (u32 d = 0; d < mm::kSoundDeviceCount; ++d) {
    put32(m, device(d) + mm::kSoundDeviceSample, kSamples + 4 * d);
    // All bits set marks a silent sample.
    put32(m, kSamples + 4 * d, 0xFFFFFFFF);
  }
  // The runtime collects the events that the stop test reads back, so it must be attached before
  // the call.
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
  // Only state 3 with a live sample is silenced, and it also becomes state 0. A free device is
  // passed over even with a live sample word, while a playing device, or a queued one with a live
  // sample, is refused and keeps its bytes.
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
    // Device 7 alone is varied; the others stay as sound_image left them, so the outcome depends
    // on this one.
    put8(m, device(7) + mm::kSoundDeviceState, c.state);
    // The 99 is a marker: it turns to 0 if the device is silenced and survives otherwise.
    put32(m, device(7) + mm::kSoundDeviceWord, 99);
    put32(m, kSamples + 4 * 7, c.sample);
    const auto r = ov_core::campaign_flow::stop_sounds(m, 0x429335);
    if (c.refused) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().kind(), EngineError::Kind::UnportedCallee);
      // The address tells the two refusals apart, since both have the same kind.
      EXPECT_EQ(r.error().address(), c.address);
    } else {
      ASSERT_TRUE(r) << r.error().display();
    }
    EXPECT_EQ(get8(m, device(7) + mm::kSoundDeviceState), c.state_after);
    EXPECT_EQ(get32(m, kSamples + 4 * 7), c.sample_after);
    // True for one row only, the stopped device whose sample goes from 0x1234 to all ones.
    const bool silenced = c.sample != c.sample_after;
    EXPECT_EQ(get32(m, device(7) + mm::kSoundDeviceWord), silenced ? 0u : 99u);
    // The host is told first, whatever follows.
    const auto& events = m.runtime()->events;
    // This holds for the refused rows too, so a refusal does not take back the event already sent.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind(), ov_core::player::event_kind::kSound);
    EXPECT_EQ(events[0].site(), 0x429335u);
    EXPECT_EQ(events[0].data(0), 2u);
    EXPECT_EQ(events[0].data(1), 0u);
  }
}

// The campaign flow's in-game menu: only the local player's, only from
// another screen; the pause menu itself is not entered here yet.
TEST(PlayScreens, TheMenuIsTheCampaignFlows) {
  struct Case {
    const char* what;
    u8 player;
    u8 mode_before;
    bool refused;
    bool applied;
  };
  // Player 0 is the local one in every row. Applied is false throughout, as the single request
  // that passes both conditions ends in a refusal.
  const Case cases[] = {
      {"a player not at the machine", 1, 18, false, false},
      {"already in the menu", 0, 16, false, false},
      {"the local player in play", 0, 18, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Only the mode and local player bytes are declared here, one byte each.
    MemoriaJogo m = ov_test::image_with({{mm::kGameMode, 1}, {mm::kLocalPlayer, 1}});
    put8(m, mm::kGameMode, c.mode_before);
    put8(m, mm::kLocalPlayer, 0);
    const auto r = ov_core::play_screens::screens().menu(m, c.player, screens::kModePauseMenu);
    if (c.refused) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), EngineError::unported_callee("MenuInit unported target mode", 0x4682BB));
      // A refused row has no value to compare, so the checks below are skipped.
      continue;
    }
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(*r, c.applied);
    EXPECT_EQ(get8(m, mm::kGameMode), c.mode_before);
  }
}

// Installed, the input's requests reach the campaign flow; the installation
// ends with its scope.
TEST(PlayScreens, InstalledTheInputReachesTheCampaignFlow) {
  // Fails at once if an earlier test left screens installed, which would make the nullptr check
  // after the scope meaningless.
  ASSERT_EQ(screens::installed(), nullptr);
  {
    // The inner braces set the lifetime: the hook is gone once this object is destroyed.
    screens::Installation installed(&ov_core::play_screens::screens());
    MemoriaJogo m = sound_image();
    put8(m, device(3) + mm::kSoundDeviceState, 3);
    put32(m, kSamples + 4 * 3, 0x55);
    // The call goes through the input's own entry point, not campaign_flow. Sample 0x55 of stopped
    // device 3 turning silent proves that the request arrived.
    ASSERT_TRUE(screens::stop_sounds(m, 0x429335));
    EXPECT_EQ(get32(m, kSamples + 4 * 3), 0xFFFFFFFFu);
  }
  EXPECT_EQ(screens::installed(), nullptr);
  ov_core::play_screens::install();
  EXPECT_EQ(screens::installed(), &ov_core::play_screens::screens());
  // Unlike the scoped object, install() lasts until replaced, so the hook is cleared by hand for
  // whatever test runs next.
  screens::install(nullptr);
}

}  // namespace

}  // namespace play_screens_test
