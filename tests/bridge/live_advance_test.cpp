// The live advance: the load phase, the frames of each mode, saved inputs,
// and the proofs of state and surface in validation mode, on a scripted
// engine.
#include "bridge/live_session.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/sha256.hpp"
#include "fake_engine.hpp"

namespace live_advance_test {

using ov_bridge::LiveSession;

using fake_engine::append_u32;

// The block table of a projection, as entries.bin holds it.
std::vector<std::uint8_t> entries_of(const std::vector<std::uint8_t>& p) {
  // The input is a little-endian block count, then an address, a length and the bytes of each
  // block. The output is three words per block: address, length and the offset of the bytes in p.
  // For the two blocks of validating(), 4 and 3 bytes long, at goes 4, 16, 27, so the offsets
  // written are 12 and 24.
  std::vector<std::uint8_t> out;
  std::uint32_t at = 4;
  // The top byte is widened to unsigned before its shift, since 0x80 or more shifted left by 24
  // does not fit a signed int.
  const std::uint32_t count =
      static_cast<std::uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<std::uint32_t>(p[3]) << 24;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t address, length;
    std::memcpy(&address, p.data() + at, 4);
    std::memcpy(&length, p.data() + at + 4, 4);
    append_u32(out, address);
    append_u32(out, length);
    append_u32(out, at + 8);
    at += 8 + length;
  }
  return out;
}

// A session in validation mode whose proof tables were recorded from the
// scripted engine: the state digest of phase index i, the surface digest of
// frame f.
std::unique_ptr<LiveSession> validating() {
  auto s = fake_engine::session();
  s->validation = 1;
  s->frame_template.words[4] = 3;
  fake_engine::script.projection = fake_engine::blocks_file({{0x1000, {1, 2, 3, 4}}, {0x2000, {9, 9, 0}}});
  s->projection.assign(fake_engine::script.projection.size(), 0);
  s->proof_entries = entries_of(fake_engine::script.projection);
  s->proof_entry_count = 2;
  // The whole projection is hashed, then 16 zero bytes.
  append_u32(s->proof_spans, 0);
  append_u32(s->proof_spans, static_cast<std::uint32_t>(fake_engine::script.projection.size()));
  // A span is three words: start, length and kind. Kind 0 takes bytes of the projection and kind 1
  // stands for zero bytes, so the table reads {0, 27, 0}, {0, 16, 1}.
  append_u32(s->proof_spans, 0);
  append_u32(s->proof_spans, 0);
  append_u32(s->proof_spans, 16);
  append_u32(s->proof_spans, 1);
  s->proof_span_count = 2;
  // Every phase adds one to the last byte: phase index i sees the byte at i.
  auto image = fake_engine::script.projection;
  for (std::uint32_t i = 0; i < 300; ++i) {
    // Record 0 is what the load phase leaves, with the last byte already raised from 0 to 1;
    // record 3 holds 4. The cast wraps as a byte does: record 255 holds 0 and record 299 holds 44.
    image.back() = static_cast<std::uint8_t>(i + 1);  // the load phase is a plain phase too
    std::uint8_t d[32];
    EXPECT_EQ(ov_bridge::projection_sha256(image.data(), image.size(), s->proof_spans.data(), 2, d), 0);
    s->state_proofs.insert(s->state_proofs.end(), d, d + 32);
  }
  s->state_proof_count = 300;
  // One load phase and two phases for each of 128 frames: 1 + 2 * 128 = 257. The 300 state records
  // reach past this window.
  s->audit_window = 257;
  // Every frame draws the same picture.
  std::vector<std::uint8_t> surface(ov_bridge::kSurfaceBytes, 0);
  surface[0] = fake_engine::script.paint;
  const auto drawn = ov_common::sha256::digest(surface);
  for (int f = 0; f < 128; ++f) s->surface_proofs.insert(s->surface_proofs.end(), drawn.begin(), drawn.end());
  s->surface_proof_count = 128;
  return s;
}

// The first advance runs the load phase alone, the second a whole frame, phases 2 and 3.
// phase_index counts from zero over the session while stop_phase is the phase's own number, so
// after the load they read 0 and 1.
TEST(LiveAdvanceTest, ValidationProvesEveryPhaseAndFrame) {
  auto s = validating();
  ASSERT_EQ(ov_bridge::live_advance(s.get(), nullptr, nullptr), 0);
  EXPECT_EQ(s->status.phase_index, 0);
  EXPECT_EQ(s->status.stop_phase, 1u);
  EXPECT_EQ(s->status.phases_equal, 1u);
  EXPECT_EQ(s->frame_context.words[4], 3u) << "the template's words after the load";
  ASSERT_EQ(ov_bridge::live_advance(s.get(), nullptr, nullptr), 0) << s->status.message;
  EXPECT_EQ(s->status.phase_index, 2);
  EXPECT_EQ(s->status.frames, 1u);
  EXPECT_EQ(s->status.phases_equal, 3u);
  EXPECT_EQ(s->status.checkpoints_equal, 1u) << "phase 3 of frame 1 is a checkpoint";
  EXPECT_EQ(s->status.surfaces_equal, 1u);
  EXPECT_EQ(s->status.counter, 77u);
  EXPECT_EQ(std::memcmp(s->status.state_sha, s->state_proofs.data() + 2 * 32, 32), 0);
  EXPECT_EQ(fake_engine::script.plain_phases, (std::vector<std::uint32_t>{1, 2, 3}));
  EXPECT_GT(s->status.proof_ns, 0u);
}

TEST(LiveAdvanceTest, AFlippedDigestStopsTheSession) {
  {
    auto s = validating();
    // Byte 103 lies in record 3. Index 0 is the load, 1 and 2 are frame 1, so two advances pass
    // and the first phase of frame 2 fails.
    s->state_proofs[3 * 32 + 7] ^= 1;
    ASSERT_EQ(ov_bridge::live_advance(s.get(), nullptr, nullptr), 0);
    ASSERT_EQ(ov_bridge::live_advance(s.get(), nullptr, nullptr), 0);
    EXPECT_EQ(ov_bridge::live_advance(s.get(), nullptr, nullptr), ov_bridge::kContractFailure);
    EXPECT_STREQ(s->status.message, "StateProofMismatch na fase 3");
    // The failing advance returns kContractFailure, a later one just 1, which is why each block
    // here builds a new session.
    EXPECT_EQ(ov_bridge::live_advance(s.get(), nullptr, nullptr), 1) << "stopped for good";
  }
  {
    auto s = validating();
    // Surface records count from zero and the message from one, so record 1 is frame 2. The state
    // records are intact, so the picture alone causes the stop.
    s->surface_proofs[1 * 32] ^= 0x80;
    ASSERT_EQ(ov_bridge::live_advance(s.get(), nullptr, nullptr), 0);
    ASSERT_EQ(ov_bridge::live_advance(s.get(), nullptr, nullptr), 0);
    EXPECT_EQ(ov_bridge::live_advance(s.get(), nullptr, nullptr), ov_bridge::kContractFailure);
    EXPECT_STREQ(s->status.message, "SurfaceProofMismatch no quadro 2");
  }
  {
    auto s = validating();
    // The script and the session's buffer grow together, so their sizes still agree, but the entry
    // and span tables describe only the first 27 bytes. The load phase, index 0, is already
    // refused.
    fake_engine::script.projection.push_back(0);  // a trailing byte
    s->projection.push_back(0);
    EXPECT_EQ(ov_bridge::live_advance(s.get(), nullptr, nullptr), ov_bridge::kContractFailure);
    EXPECT_STREQ(s->status.message, "StateProofMismatch na fase 0");
  }
}

int g_observed = 0;
int observe(void* argument, std::uint64_t, std::uint32_t phase_index, std::uint32_t) {
  // Counting comes first, so a rejected phase is counted too. argument must point to a
  // std::uint32_t holding the index to reject; returning 1 stops the session.
  ++g_observed;
  return phase_index == *static_cast<std::uint32_t*>(argument) ? 1 : 0;
}

TEST(LiveAdvanceTest, TheAuditWindowBoundsTheProofsButNotTheObserver) {
  auto s = validating();
  ov_bridge::live_audit_window(s.get(), 0);
  // Index 4 is the second phase of frame 2. The observer sees indices 0 to 2 in the first two
  // advances, then the third advance passes 3 and stops at 4.
  std::uint32_t reject = 4;
  g_observed = 0;
  for (int i = 0; i < 2; ++i) ASSERT_EQ(ov_bridge::live_advance(s.get(), &observe, &reject), 0);
  EXPECT_EQ(s->status.phases_equal, 0u);
  EXPECT_EQ(g_observed, 3);
  EXPECT_EQ(ov_bridge::live_advance(s.get(), &observe, &reject), ov_bridge::kContractFailure);
  EXPECT_STREQ(s->status.message, "PhaseObserverRejected 4");
  ov_bridge::live_audit_window(s.get(), 100000);
  EXPECT_EQ(s->audit_window, 300u) << "never more than the state records";
}

TEST(LiveAdvanceTest, PlayRunsTheLoadWithHeldKeysThenInputFrames) {
  auto s = fake_engine::session();
  // The flags are set directly because choosing play through live_validation needs a background
  // initializer that this scripted engine lacks, and would stop the session, as the last test
  // shows.
  s->play = 1;
  s->play_presentation = 1;
  // With both arrays set, the key counts as held before the load, and the load phase receives it.
  // A press that is only queued, as in the next test, does not reach the load.
  s->key_states[16] = s->keys_seen[16] = -32768;  // held into the stage, as the frames see it
  ASSERT_EQ(ov_bridge::live_advance(s.get(), nullptr, nullptr), 0) << s->status.message;
  EXPECT_EQ(fake_engine::script.phases_run, (std::vector<std::uint32_t>{1}));
  EXPECT_EQ(fake_engine::script.load_tail_keys, 1u);
  EXPECT_EQ(fake_engine::script.autosaves, 1u);
  EXPECT_EQ(s->surface[0], 0x5A) << "the first picture is drawn";
  EXPECT_EQ(s->status.phase_index, 0);
  ASSERT_EQ(ov_bridge::live_event(s.get(), ov_bridge::kMouseEvent, 0x200, 30, 40, 0, 0, 0), 0);
  ASSERT_EQ(ov_bridge::live_advance(s.get(), nullptr, nullptr), 0) << s->status.message;
  EXPECT_EQ(fake_engine::script.phases_run, (std::vector<std::uint32_t>{1, 2, 3}));
  EXPECT_EQ(s->status.frames, 1u);
  EXPECT_EQ(s->cursor_x, 30u);
  EXPECT_EQ(ov_bridge::live_pending_input(s.get()), 0u);

  // On screen 16 an advance succeeds without running a phase. The whole status is compared, so a
  // changed timing or message would fail the test as well as a changed counter.
  fake_engine::script.screen = 16;
  const auto before = s->status;
  EXPECT_EQ(ov_bridge::live_advance(s.get(), nullptr, nullptr), 0);
  EXPECT_EQ(std::memcmp(&before, &s->status, sizeof before), 0) << "the pause menu steps nothing";
  fake_engine::script.screen = 19;
  EXPECT_EQ(ov_bridge::live_advance(s.get(), nullptr, nullptr), 0);
  EXPECT_EQ(s->status.frames, 1u);
}

// A key pressed before the stage's first advance is pressed in its first
// frame, with its message: the load phase does not hold it yet.
TEST(LiveAdvanceTest, AKeyPressedBeforeTheFirstAdvanceIsTheFirstFramesNotTheLoads) {
  auto s = fake_engine::session();
  s->play = 1;
  s->play_presentation = 1;
  ASSERT_EQ(ov_bridge::live_event(s.get(), ov_bridge::kKeyEvent, 0, 0, 0, 0, 27, 1), 0);
  ASSERT_EQ(ov_bridge::live_advance(s.get(), nullptr, nullptr), 0) << s->status.message;
  EXPECT_EQ(fake_engine::script.load_tail_keys, 0u);
  EXPECT_EQ(ov_bridge::live_pending_input(s.get()), 1u);
  ASSERT_EQ(ov_bridge::live_advance(s.get(), nullptr, nullptr), 0) << s->status.message;
  EXPECT_EQ(fake_engine::script.phases_run, (std::vector<std::uint32_t>{1, 2, 3}));
  EXPECT_EQ(ov_bridge::live_pending_input(s.get()), 0u) << "the press delivered in the first frame";
  EXPECT_EQ(s->host_input.key_count, 1u) << "Escape held in the first frame";
}

// A load phase that leaves the world asking for the pause menu (a key held
// into the stage), and a drawing that cannot compose that screen.
std::uint32_t load_tail_to_the_pause_menu(std::uint64_t world, OvFrameInput* input, const OvHostInput* host) {
  // Screen and result are set before the normal tail runs, so they are in place when the load
  // phase returns. Disposition 2 reports a stop in a drawing routine, which live_draw_frame
  // answers with kContractFailure; during this load the session has to go on instead.
  fake_engine::script.screen = 16;
  fake_engine::script.result.disposition = 2;
  std::memcpy(fake_engine::script.result.stop_routine, "AffGame", 8);
  return fake_engine::load_tail(world, input, host);
}

TEST(LiveAdvanceTest, AStageWhoseStartAsksForThePauseMenuKeepsItsBackgroundAndGoesOn) {
  auto s = fake_engine::session();
  s->play = 1;
  s->play_presentation = 1;
  s->surface.fill(3);  // the gameplay background
  s->engine.load_tail_entrada = &load_tail_to_the_pause_menu;
  ASSERT_EQ(ov_bridge::live_advance(s.get(), nullptr, nullptr), 0) << s->status.message;
  EXPECT_EQ(s->status.stopped, 0u);
  EXPECT_EQ(s->status.phase_index, 0);
  EXPECT_EQ(s->surface[0], 3) << "the game's drawing does not compose the pause menu";
  EXPECT_EQ(fake_engine::script.autosaves, 1u);
  const auto before = s->status;
  EXPECT_EQ(ov_bridge::live_advance(s.get(), nullptr, nullptr), 0);
  EXPECT_EQ(std::memcmp(&before, &s->status, sizeof before), 0) << "the pause menu steps nothing";
}

TEST(LiveAdvanceTest, NeitherModeTakesHostInputFromFrame128) {
  auto s = fake_engine::session();
  ASSERT_EQ(ov_bridge::live_validation(s.get(), 2), 0);
  EXPECT_EQ(fake_engine::script.execution_mode, 2u);
  // f = 0 is the load, f = 1 to 128 are plain frames and f = 129 is the first frame run from host
  // input. That gives 257 plain phases, one pair in phases_run, and one declared frame out of 129.
  for (int f = 0; f <= 129; ++f) ASSERT_EQ(ov_bridge::live_advance(s.get(), nullptr, nullptr), 0) << f;
  EXPECT_EQ(fake_engine::script.plain_phases.size(), 1u + 2u * 128u);
  EXPECT_EQ(fake_engine::script.phases_run, (std::vector<std::uint32_t>{2, 3}));
  EXPECT_EQ(s->status.frames, 129u);
  EXPECT_EQ(ov_bridge::live_declared_frames(s.get()), 1u);
}

TEST(LiveAdvanceTest, SavedInputsRunBeforeTheQueueAndMustEndInAGamePhase) {
  auto s = fake_engine::session();
  s->play = 1;
  s->status.phase_index = 0;
  // The first advance takes 2 and 3 as a full frame. The second finds a 2 with no 3 after it and
  // returns 1.
  fake_engine::script.saved_phases = {2, 3, 2};
  ASSERT_EQ(ov_bridge::live_advance(s.get(), nullptr, nullptr), 0);
  EXPECT_EQ(s->status.frames, 1u);
  EXPECT_EQ(s->status.phase_index, 2);
  EXPECT_TRUE(fake_engine::script.phases_run.empty()) << "no host input while saved phases remain";
  EXPECT_EQ(ov_bridge::live_advance(s.get(), nullptr, nullptr), 1);
  EXPECT_STREQ(s->status.message, "SavedInputMissingPhase3");
}

TEST(LiveAdvanceTest, TheModeIsChosenOnceBeforeTheFirstFrame) {
  auto s = fake_engine::session();
  EXPECT_EQ(ov_bridge::live_validation(s.get(), 3), 1);
  ASSERT_EQ(ov_bridge::live_validation(s.get(), 1), 0);
  EXPECT_EQ(fake_engine::script.execution_mode, 0u);
  EXPECT_EQ(s->validation, 1u);
  // Index 0 marks the load phase as done. From here the mode is fixed, and the refused call must
  // leave validation as it was.
  s->status.phase_index = 0;
  EXPECT_EQ(ov_bridge::live_validation(s.get(), 2), 1) << "after the first advance";
  EXPECT_EQ(s->validation, 1u);

  auto play = fake_engine::session();
  // Besides returning 1, this refusal stops the session, since the engine lacks a function that
  // play depends on.
  EXPECT_EQ(ov_bridge::live_validation(play.get(), 0), 1);
  EXPECT_EQ(play->status.stopped, 1u);
  EXPECT_STREQ(play->status.message, "ov_game_hud_background_initialize is not in the loaded engine library")
      << "play needs the gameplay background";
}

}  // namespace live_advance_test
