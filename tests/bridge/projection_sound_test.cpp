// Memory projections (their check, digest and reads) and the capture of a
// phase's sound requests, on a scripted engine.
#include "bridge/live_session.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "common/sha256.hpp"
#include "fake_engine.hpp"

namespace projection_sound_test {

using ov_bridge::LiveSession;
using ov_bridge::SoundEvent;

// Writes each word lowest byte first, so 0x100 becomes 00 01 00 00, the byte order of the
// projection buffers.
std::vector<std::uint8_t> words(std::initializer_list<std::uint32_t> ws) {
  std::vector<std::uint8_t> out;
  for (auto w : ws)
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
  return out;
}

// A projection is a block count followed by address, length and data for each block. The entries
// beside it give address, length and the offset of the data, and both must describe the same
// blocks with no byte left over.
TEST(ProjectionTest, ABlockTableMustMatchExactly) {
  // Two blocks: 0x100 (4 bytes) and 0x200 (4 bytes).
  const auto good = words({2, 0x100, 4, 0xAAAAAAAA, 0x200, 4, 0xBBBBBBBB});
  // The first data starts at 12, after the 4-byte count and an 8-byte block header; the second at
  // 12 + 4 + 8 = 24.
  const auto entries = words({0x100, 4, 12, 0x200, 4, 24});
  EXPECT_EQ(ov_bridge::projection_validate(good.data(), good.size(), entries.data(), 2), 0);
  auto trailing = good;
  trailing.push_back(0);
  EXPECT_EQ(ov_bridge::projection_validate(trailing.data(), trailing.size(), entries.data(), 2), 1);
  // Block one covers 0x100 to 0x107 and block two starts at 0x104. The offsets 12 and 28 are
  // right, so the overlap is the one thing that can be refused.
  const auto inside = words({2, 0x100, 8, 0, 0, 0x104, 4, 0});
  const auto inside_entries = words({0x100, 8, 12, 0x104, 4, 28});
  EXPECT_EQ(ov_bridge::projection_validate(inside.data(), inside.size(), inside_entries.data(), 2), 1)
      << "the second block starts inside the first";
  EXPECT_EQ(ov_bridge::projection_validate(good.data(), good.size(), entries.data(), 1), 1) << "count differs";
  // Three bytes cannot even hold the block count.
  EXPECT_EQ(ov_bridge::projection_validate(good.data(), 3, entries.data(), 2), 1);
}

// A span is an offset, a length and a flag. With flag 1 the length is hashed as zeros without
// reading the buffer, which is why 10000 bytes are fine over a buffer of 4.
TEST(ProjectionTest, ZeroSpansHashAsZeroBytes) {
  const auto buffer = words({0});
  const auto spans = words({0, 10000, 1});
  std::uint8_t digest[32];
  ASSERT_EQ(ov_bridge::projection_sha256(buffer.data(), buffer.size(), spans.data(), 1, digest), 0);
  const std::vector<std::uint8_t> zeros(10000, 0);
  const auto expected = ov_common::sha256::digest(zeros);
  EXPECT_EQ(std::memcmp(digest, expected.data(), 32), 0);
  // Flag 0 reads the buffer, and 2 + 3 = 5 runs past its 4 bytes.
  const auto beyond = words({2, 3, 0});
  EXPECT_EQ(ov_bridge::projection_sha256(buffer.data(), buffer.size(), beyond.data(), 1, digest), 1);
  // Only 0 and 1 are flags; a 2 is refused even though the range itself fits.
  const auto flag2 = words({0, 1, 2});
  EXPECT_EQ(ov_bridge::projection_sha256(buffer.data(), buffer.size(), flag2.data(), 1, digest), 1);
}

// live_peek serves play mode and builds the projection itself; live_read serves validation mode.
// Each refuses the other's mode with 1, and a range that no single block holds gives 3.
TEST(ProjectionTest, ReadAndPeekCopyFromTheBlockHoldingTheRange) {
  auto s = fake_engine::session();
  // One block from 0x400 to 0x407 holding the bytes 11 22 33 44 55 66 77 88.
  fake_engine::script.projection = words({1, 0x400, 8, 0x44332211, 0x88776655});
  std::uint8_t out[8] = {};
  EXPECT_EQ(ov_bridge::live_read(s.get(), 0x402, 2, out), 1) << "outside validation mode";
  // Results are packed one after the other: 0x401 for 2 bytes fills out[0] and out[1] with 22 33,
  // and 0x404 for 4 bytes starts at out[2] with 55.
  const std::uint32_t addresses[2] = {0x401, 0x404};
  const std::uint32_t lengths[2] = {2, 4};
  ASSERT_EQ(ov_bridge::live_peek(s.get(), addresses, lengths, 2, out), 0);
  EXPECT_EQ(out[0], 0x22);
  EXPECT_EQ(out[2], 0x55);
  const std::uint32_t stops[2] = {4, 0};
  EXPECT_EQ(ov_bridge::live_peek(s.get(), addresses, stops, 2, out), 1) << "a range of length 0";
  // 0x406 + 4 ends at 0x40A, past the block's end at 0x408.
  const std::uint32_t outside[1] = {0x406};
  const std::uint32_t four[1] = {4};
  EXPECT_EQ(ov_bridge::live_peek(s.get(), outside, four, 1, out), 3) << "runs past the block";

  // The buffer is kept: a peek builds the projection once, and again only
  // when the projection has grown past it.
  fake_engine::script.projections = 0;
  ASSERT_EQ(ov_bridge::live_peek(s.get(), addresses, lengths, 2, out), 0);
  EXPECT_EQ(fake_engine::script.projections, 1u);
  // The projection grows from 20 to 32 bytes. The kept buffer is too small for it, so the peek
  // builds once to learn that and once more to fill the larger buffer, hence the count of 2 below.
  fake_engine::script.projection = words({2, 0x300, 4, 0x01020304, 0x400, 8, 0x44332211, 0x88776655});
  fake_engine::script.projections = 0;
  ASSERT_EQ(ov_bridge::live_peek(s.get(), addresses, lengths, 2, out), 0);
  EXPECT_EQ(fake_engine::script.projections, 2u);
  EXPECT_EQ(out[0], 0x22);
  EXPECT_EQ(out[2], 0x55);

  s->validation = 1;
  // Sized by hand to the grown projection, so the validation read starts from a buffer that can
  // hold it whole.
  s->projection.assign(fake_engine::script.projection.size(), 0);
  EXPECT_EQ(ov_bridge::live_peek(s.get(), addresses, lengths, 2, out), 1) << "peek is for play";
  // Three bytes from 0x403 are 44 55 66, crossing from one word of the block to the next.
  ASSERT_EQ(ov_bridge::live_read(s.get(), 0x403, 3, out), 0);
  EXPECT_EQ(out[0], 0x44);
  EXPECT_EQ(out[1], 0x55);
  // 0x3FF lies before the block at 0x400 and beyond the one at 0x300, so the range has no block
  // although its second byte would.
  EXPECT_EQ(ov_bridge::live_read(s.get(), 0x3FF, 2, out), 3);
}

TEST(ProjectionTest, TheImageDigestHashesTheProjectionAfterItsBlockCount) {
  auto s = fake_engine::session();
  fake_engine::script.projection = words({1, 0x400, 8, 0x44332211, 0x88776655});
  std::uint8_t digest[32] = {};
  ASSERT_EQ(ov_bridge::live_image_digest(s.get(), digest), 0);
  // The first 4 bytes are the block count, which the digest leaves out; addresses and lengths are
  // still hashed with the data.
  const std::vector<std::uint8_t> after_count(fake_engine::script.projection.begin() + 4,
                                              fake_engine::script.projection.end());
  const auto expected = ov_common::sha256::digest(after_count);
  EXPECT_EQ(std::memcmp(digest, expected.data(), 32), 0);
  // A grown projection is hashed whole.
  fake_engine::script.projection = words({2, 0x300, 4, 0x01020304, 0x400, 8, 0x44332211, 0x88776655});
  std::uint8_t grown[32] = {};
  ASSERT_EQ(ov_bridge::live_image_digest(s.get(), grown), 0);
  const std::vector<std::uint8_t> grown_after(fake_engine::script.projection.begin() + 4,
                                              fake_engine::script.projection.end());
  const auto expected_grown = ov_common::sha256::digest(grown_after);
  EXPECT_EQ(std::memcmp(grown, expected_grown.data(), 32), 0);
  // Nothing projected (shorter than a block count) is refused, as is no session.
  fake_engine::script.projection = {1, 2};
  // Two bytes cannot hold the count, so there is nothing to skip or hash.
  EXPECT_NE(ov_bridge::live_image_digest(s.get(), digest), 0);
  EXPECT_NE(ov_bridge::live_image_digest(nullptr, digest), 0);
}

// Builds a player event of kind 10, the kind the capture picks up. data[0] is the request flag,
// data[1] becomes eax, data[5] says whether a volume is given and data[6] is that volume;
// 0xFFFFFC18 is -1000 as a signed word.
OvPlayerEvent sound(std::uint32_t flag, std::uint32_t eax) {
  OvPlayerEvent e{};
  e.kind = 10;
  e.phase = 2;
  e.site = 0x41A000;
  e.frame = 7;
  e.data[0] = flag;
  e.data[1] = eax;
  e.data[5] = 1;
  e.data[6] = 0xFFFFFC18u;
  return e;
}

// A session in play after its load, capturing sounds.
std::unique_ptr<LiveSession> capturing() {
  auto s = fake_engine::session();
  // Play state is set by hand because no load phase runs on the scripted engine.
  s->play = 1;
  s->status.phase_index = 0;
  EXPECT_EQ(ov_bridge::live_sound_capture(s.get(), 1), 0);
  return s;
}

// Asks for the queue's full capacity and shrinks to the number returned. The events leave the
// queue, so a second drain shows only what came since.
std::vector<SoundEvent> drain(LiveSession& s) {
  std::vector<SoundEvent> out(ov_bridge::kSoundQueueCapacity);
  out.resize(ov_bridge::live_sound_events(&s, out.data(), static_cast<std::uint32_t>(out.size())));
  return out;
}

// Phase 2 is the input phase and phase 3 the game phase. An input phase puts a marker of kind 0
// before its requests and another after them; with no requests the single marker remains.
TEST(SoundCaptureTest, AnInputPhaseIsFramedByMarkersAGamePhaseIsNot) {
  auto s = capturing();
  ASSERT_EQ(ov_bridge::live_human_phase(s.get(), 2), 0);
  auto got = drain(*s);
  ASSERT_EQ(got.size(), 1u) << "no request: one marker";
  EXPECT_EQ(got[0].kind, 0u);
  EXPECT_EQ(got[0].frame, 1u);
  EXPECT_EQ(got[0].phase, 2u);
  EXPECT_EQ(got[0].site, 0x460220u);

  // The middle event is of kind 7, not a sound, and must be skipped: three events give two
  // requests.
  fake_engine::script.player_events = {sound(0, 11), OvPlayerEvent{7, 3, 0, 0, {}}, sound(2, 22)};
  ASSERT_EQ(ov_bridge::live_human_phase(s.get(), 3), 0);
  got = drain(*s);
  ASSERT_EQ(got.size(), 2u) << "a game phase: its requests only";
  ASSERT_EQ(ov_bridge::live_human_phase(s.get(), 2), 0);
  got = drain(*s);
  // The script still returns the same events, so the input phase yields marker, two requests,
  // marker.
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].kind, 0u);
  EXPECT_EQ(got[0].frame, 2u);
  EXPECT_EQ(got[1].kind, 2u);
  EXPECT_EQ(got[1].eax, 11u);
  // A request keeps the frame of its own event, 7, while the marker before it carries the
  // session's frame, 2.
  EXPECT_EQ(got[1].frame, 7u);
  EXPECT_EQ(got[1].site, 0x41A000u);
  EXPECT_EQ(got[1].has_volume, 1u);
  EXPECT_EQ(got[1].volume, 0xFFFFFC18u);
  EXPECT_EQ(got[2].kind, 3u);
  EXPECT_EQ(got[3].kind, 0u);
}

TEST(SoundCaptureTest, TheRequestFlagGivesTheKind) {
  // Pairs of request flag and expected kind: 2 gives 3, 0 gives 2, and the other flags tried, 1
  // and 5, give 1.
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {{2, 3}, {0, 2}, {1, 1}, {5, 1}};
  for (const auto& [flag, kind] : cases) {
    auto s = capturing();
    fake_engine::script.player_events = {sound(flag, 1)};
    ASSERT_EQ(ov_bridge::live_human_phase(s.get(), 2), 0);
    const auto got = drain(*s);
    // One request between two markers, so the request is at index 1.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1].kind, kind) << "flag " << flag;
  }
}

// With one free slot, the phase's three entries (marker, request, marker) leave one stored and two
// counted as dropped. The phase still succeeds, since lost sounds must not stop play.
TEST(SoundCaptureTest, AFullQueueCountsWhatItDrops) {
  auto s = capturing();
  // Filling the count directly spares thousands of phases; the entries below it are never looked
  // at.
  s->sound_count = ov_bridge::kSoundQueueCapacity - 1;
  fake_engine::script.player_events = {sound(1, 1)};
  ASSERT_EQ(ov_bridge::live_human_phase(s.get(), 2), 0);
  EXPECT_EQ(s->sound_count, ov_bridge::kSoundQueueCapacity);
  EXPECT_EQ(s->sound_queue.back().kind, 0u) << "the first marker is stored";
  EXPECT_EQ(ov_bridge::live_sound_dropped(s.get()), 2u);
  // A buffer smaller than the queue takes a part and leaves the rest queued.
  std::vector<SoundEvent> some(256);
  EXPECT_EQ(ov_bridge::live_sound_events(s.get(), some.data(), 256), 256u);
  EXPECT_EQ(s->sound_count, ov_bridge::kSoundQueueCapacity - 256);

  // Switching capture off and on again empties the queue.
  ASSERT_EQ(ov_bridge::live_sound_capture(s.get(), 0), 0);
  ASSERT_EQ(ov_bridge::live_sound_capture(s.get(), 1), 0);
  EXPECT_EQ(s->sound_count, 0u);
  EXPECT_EQ(ov_bridge::live_sound_dropped(s.get()), 2u) << "the loss counters stay";
  // The switch takes 0 or 1 only.
  EXPECT_EQ(ov_bridge::live_sound_capture(s.get(), 2), 1);
}

TEST(SoundCaptureTest, AStepTheBridgeCannotReadIsCountedNotRead) {
  auto s = capturing();
  fake_engine::script.player_events.assign(300, sound(1, 1));
  ASSERT_EQ(ov_bridge::live_human_phase(s.get(), 2), 0);
  // 300 requests and the two markers around them.
  EXPECT_EQ(drain(*s).size(), 302u) << "the buffer grows to the step's events";
  // The engine now claims more events than the bridge accepts for one step. The step still returns
  // 0, one loss is counted for all of it, and as a game phase adds no markers the queue stays
  // empty.
  fake_engine::script.reported_count = 70000;
  ASSERT_EQ(ov_bridge::live_human_phase(s.get(), 3), 0);
  EXPECT_EQ(ov_bridge::live_sound_dropped(s.get()), 1u);
  EXPECT_TRUE(drain(*s).empty());
}

}  // namespace projection_sound_test
