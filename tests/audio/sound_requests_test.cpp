// The legacy sound manager's request logic: plays, stops, stop-all and the
// per-frame service, on the mapper's emulated memory.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "audio/sound_mapper.hpp"
#include "common/sound_addresses.hpp"
#include "testkit/sound_folder.hpp"

namespace sound_requests_test {

using namespace ov_audio;

struct Free {
  void operator()(Mapper* m) const { audio_free(m); }
};
using Owned = std::unique_ptr<Mapper, Free>;

constexpr u32 kNone = 0xFFFFFFFF;
constexpr u32 kPendingLast = ov_common::sound_addresses::kWaitingMax;
// Game handle cells, outside the mapper's windows.
constexpr u32 cell(u32 k) { return 0x4A0000 + 4 * k; }
constexpr u32 channel(u32 k) { return 0x52137C + 44 * k; }

// A mapper with the three banks: A 0x10 (full volume), B 0x20, P 0x30 (four
// variants), 0x31 and 0x32 (an unplayable format).
Owned loaded() {
  Owned m(audio_create());
  const std::vector<ov_test::SyntheticSound> sounds = {
      {'A', 0x10, 1, 256}, {'B', 0x20, 1, 0}, {'P', 0x30, 4, 0}, {'P', 0x31, 1, 0}, {'P', 0x32, 1, 0, 2}};
  for (const char letter : {'A', 'B', 'P'}) {
    std::vector<ov_test::SyntheticSound> entries;
    for (const auto& s : sounds)
      if (s.bank == letter) entries.push_back(s);
    const auto bytes = ov_test::sound_bank(entries);
    EXPECT_EQ(audio_load_bank(m.get(), static_cast<u8>(letter), bytes.data(), bytes.size()), 0);
  }
  return m;
}

SoundEvent play(char bank, u32 sample, u32 game_cell, u32 loop = 0, u32 volume = 256) {
  return {1, 7, 2, 0x401000, static_cast<u32>(bank), sample, game_cell, loop, volume, 1};
}
SoundEvent stop(u32 game_cell) { return {2, 7, 2, 0x401000, game_cell, 0, 0, 0, 0, 0}; }
SoundEvent service() { return {0, 7, 2, 0x460220, 0, 0, 0, 0, 0, 0}; }
SoundEvent stop_all() { return {3, 7, 2, 0x401000, 0, 0, 0, 0, 0, 0}; }

std::vector<AudioCommand> commands(Mapper* m) {
  std::vector<AudioCommand> out(2048);
  out.resize(audio_commands(m, out.data(), 2048));
  return out;
}

u32 state_of(Mapper* m, u32 k) { return *m->read8(channel(k) + 8); }

TEST(SoundRequests, ABadBankLetterAnswersEdxAndOnlyCounts) {
  auto m = loaded();
  auto e = play('C', 0x1234, cell(0));
  EXPECT_EQ(audio_request(m.get(), &e), 0x1234u);
  AudioStats s;
  audio_stats(m.get(), &s);
  EXPECT_EQ(s.bad_banks, 1u);
  EXPECT_EQ(s.play_requests, 1u);
  EXPECT_EQ(audio_reference(m.get(), kPendingLast), 19u);
  EXPECT_TRUE(commands(m.get()).empty());
  EXPECT_EQ(audio_request(m.get(), nullptr), 0u);
  EXPECT_EQ(audio_request(nullptr, &e), 0u);
}

TEST(SoundRequests, AMissingSampleLeavesTheCellFreeAndTheListAsItWas) {
  auto m = loaded();
  auto e = play('P', 0x99, cell(0));
  EXPECT_EQ(audio_request(m.get(), &e), 0u);
  EXPECT_EQ(m->stats().missing_samples, 1u);
  EXPECT_EQ(audio_reference(m.get(), cell(0)), kNone);
  EXPECT_EQ(audio_reference(m.get(), kPendingLast), 19u);
}

TEST(SoundRequests, ANewRequestFindsNoRoomPastFiftyOnePendingSounds) {
  auto m = loaded();
  for (u32 k = 0; k < 51; ++k) {
    auto e = play('P', 0x31, cell(k));
    EXPECT_EQ(audio_request(m.get(), &e), 1u) << k;
  }
  EXPECT_EQ(audio_reference(m.get(), kPendingLast), 70u);
  auto e = play('P', 0x31, cell(51));
  EXPECT_EQ(audio_request(m.get(), &e), 0u);
  EXPECT_EQ(audio_reference(m.get(), cell(51)), kNone);
}

TEST(SoundRequests, TheServiceStartsPendingSoundsAndSharesAMastersSound) {
  auto m = loaded();
  auto first = play('P', 0x31, cell(0), 1);
  auto second = play('P', 0x31, cell(1));
  ASSERT_EQ(audio_request(m.get(), &first), 1u);
  ASSERT_EQ(audio_request(m.get(), &second), 1u);
  EXPECT_EQ(audio_reference(m.get(), cell(0)), 20u);
  EXPECT_EQ(audio_reference(m.get(), cell(1)), 21u);
  auto s = service();
  EXPECT_EQ(audio_request(m.get(), &s), 1u);
  const auto out = commands(m.get());
  // The later request (the highest pending index) is served first from the
  // sample file; the earlier one then shares its sound.
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0].op, 1u);
  EXPECT_EQ(out[1].op, 3u);
  EXPECT_EQ(out[1].buffer, out[0].buffer);
  EXPECT_EQ(out[1].loop, 0u);
  EXPECT_EQ(out[1].volume, 0u);  // 256 on a full master volume: 0 dB
  EXPECT_EQ(out[2].op, 2u);
  EXPECT_EQ(out[2].source, out[0].buffer);
  EXPECT_EQ(out[3].op, 3u);
  EXPECT_EQ(out[3].buffer, out[2].buffer);
  EXPECT_EQ(out[3].loop, 1u);
  for (const auto& c : out) EXPECT_EQ(c.frame, 7u);
  // Both moved to playing channels, and their cells say which.
  EXPECT_EQ(audio_reference(m.get(), cell(1)), 0u);
  EXPECT_EQ(audio_reference(m.get(), cell(0)), 1u);
  EXPECT_EQ(state_of(m.get(), 0), 1u);
  EXPECT_EQ(state_of(m.get(), 1), 1u);
  EXPECT_EQ(audio_reference(m.get(), kPendingLast), 19u);
  EXPECT_EQ(m->stats().plays, 2u);

  // The master finishes: its sound stops and the duplicate takes its place.
  audio_device_stopped(m.get(), out[0].buffer);
  auto again = service();
  (void)audio_request(m.get(), &again);
  const auto after = commands(m.get());
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].op, 6u);
  EXPECT_EQ(after[0].buffer, out[0].buffer);
  EXPECT_EQ(audio_reference(m.get(), cell(1)), kNone);
  EXPECT_EQ(audio_reference(m.get(), 0x52211C), out[2].buffer);  // the masters' pool holds the duplicate now
  EXPECT_EQ(audio_reference(m.get(), 0x498F64), kNone);
}

TEST(SoundRequests, AServiceWithNothingToDoQueuesNothing) {
  auto m = loaded();
  auto s = service();
  EXPECT_EQ(audio_request(m.get(), &s), 1u);
  EXPECT_TRUE(commands(m.get()).empty());
  EXPECT_EQ(m->stats().service_requests, 1u);
}

TEST(SoundRequests, VolumeZeroStopsAPlayingSoundButNotAFullVolumeOne) {
  auto m = loaded();
  auto e = play('P', 0x31, cell(0));
  auto s = service();
  (void)audio_request(m.get(), &e);
  (void)audio_request(m.get(), &s);
  const u32 handle = commands(m.get())[0].buffer;
  auto silence = play('P', 0x31, cell(0), 0, 0);
  EXPECT_EQ(audio_request(m.get(), &silence), 1u);
  const auto out = commands(m.get());
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].op, 5u);
  EXPECT_EQ(out[0].buffer, handle);
  EXPECT_EQ(out[1].op, 6u);
  EXPECT_EQ(audio_reference(m.get(), cell(0)), kNone);

  // A full-volume sample only takes the volume.
  auto voice = play('A', 0x10, cell(1));
  (void)audio_request(m.get(), &voice);
  (void)audio_request(m.get(), &s);
  (void)commands(m.get());
  auto quiet = play('A', 0x10, cell(1), 0, 0);
  EXPECT_EQ(audio_request(m.get(), &quiet), 1u);
  EXPECT_TRUE(commands(m.get()).empty());
}

TEST(SoundRequests, TheSingleBufferHoldsOneFullVolumeSampleAtATime) {
  auto m = loaded();
  auto first = play('A', 0x10, cell(0));
  auto s = service();
  (void)audio_request(m.get(), &first);
  (void)audio_request(m.get(), &s);
  const auto started = commands(m.get());
  ASSERT_EQ(started.size(), 2u);
  EXPECT_EQ(audio_reference(m.get(), 0x0F000000), started[0].buffer);
  // A second voice waits while the first plays.
  auto second = play('A', 0x10, cell(1));
  (void)audio_request(m.get(), &second);
  (void)audio_request(m.get(), &s);
  EXPECT_TRUE(commands(m.get()).empty());
  EXPECT_EQ(audio_reference(m.get(), cell(1)), 20u);
  // Once the first is reported finished, the next service releases it and starts the second.
  audio_device_stopped(m.get(), started[0].buffer);
  (void)audio_request(m.get(), &s);
  const auto next = commands(m.get());
  ASSERT_EQ(next.size(), 3u);
  EXPECT_EQ(next[0].op, 6u);
  EXPECT_EQ(next[1].op, 1u);
  EXPECT_EQ(next[2].op, 3u);
  EXPECT_EQ(audio_reference(m.get(), cell(0)), kNone);
}

TEST(SoundRequests, StopAllLeavesChannelsFiftyToSeventyAsTheLegacyManagerDoes) {
  auto m = loaded();
  for (u32 k = 0; k < 51; ++k) {
    auto e = play('P', 0x31, cell(k));
    ASSERT_EQ(audio_request(m.get(), &e), 1u);
  }
  auto all = stop_all();
  EXPECT_EQ(audio_request(m.get(), &all), 1u);
  EXPECT_EQ(m->stats().stop_all_requests, 1u);
  // Legacy behaviour: only channels 0 to 49 are walked. Each pending sound
  // stopped there pulls the last pending one into its place, and the walk
  // goes on past it: of the 51 sounds (cells 0 to 50 in channels 20 to 70)
  // the 25 pulled down from above keep playing, in channel 70 - cell.
  EXPECT_EQ(audio_reference(m.get(), kPendingLast), 44u);
  for (u32 k = 0; k <= 25; ++k) EXPECT_EQ(audio_reference(m.get(), cell(k)), kNone) << k;
  for (u32 k = 26; k <= 50; ++k) {
    EXPECT_EQ(audio_reference(m.get(), cell(k)), 70 - k) << k;
    EXPECT_EQ(state_of(m.get(), 70 - k), 2u) << k;
  }
  for (u32 k = 45; k <= 70; ++k) EXPECT_EQ(state_of(m.get(), k), 0u) << k;
}

TEST(SoundRequests, VariantsRotateWithTheSetUpCounter) {
  auto m = loaded();
  std::vector<u32> chosen;
  for (u32 k = 0; k < 4; ++k) {
    auto e = play('P', 0x30, cell(k));
    ASSERT_EQ(audio_request(m.get(), &e), 1u);
    auto s = service();
    (void)audio_request(m.get(), &s);
    for (const auto& c : commands(m.get())) {
      if (c.op != 1) continue;
      u32 variant = 0;
      ASSERT_EQ(audio_sample(m.get(), c.source, nullptr, nullptr, &variant), 0);
      chosen.push_back(variant);
    }
    auto end = stop(cell(k));
    (void)audio_request(m.get(), &end);
    (void)commands(m.get());
  }
  EXPECT_EQ(chosen, (std::vector<u32>{1, 2, 3, 0}));
}

TEST(SoundRequests, OddRequestsAreCountedAndTheMapperGoesOn) {
  struct Case {
    const char* what;
    SoundEvent event;
    u32 answer;
    u64 faults;
    bool silent;  // no play follows
  };
  const std::vector<Case> cases = {
      {"unknown kind", {9, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 1, true},
      {"stop of a cell without a sound", stop(cell(5)), 0, 0, true},
      {"unplayable format", play('P', 0x32, cell(0)), 1, 0, true},
      // Clamped to channel 70, whose record the legacy layout shares with
      // the single buffer's variables: counted, and nothing breaks.
      {"cell naming channel 200", play('P', 0x31, cell(9)), 1, 1, false},
  };
  for (const Case& c : cases) {
    auto m = loaded();
    if (c.event.ebx == cell(9)) m->write32(c.event.ebx, 200);
    EXPECT_EQ(audio_request(m.get(), &c.event), c.answer) << c.what;
    auto s = service();
    (void)audio_request(m.get(), &s);
    EXPECT_GE(m->stats().domain_faults, c.faults) << c.what;
    u32 plays = 0;
    for (const auto& command : commands(m.get())) plays += command.op == 3 ? 1 : 0;
    if (c.silent) {
      EXPECT_EQ(plays, 0u) << c.what;
    }
  }
}

}  // namespace sound_requests_test
