/*
 * Checks how text, sound and voice-over requests made by game code are answered and logged. Each
 * test builds a memory image, attaches a runtime whose capture flags decide who answers, makes the
 * request, then reads back the answer and the runtime's event log. A captured request is answered
 * without its text table or sound library; otherwise that table or library answers or refuses. The
 * sound library's digests are installed outside the image, so sound tests end by uninstalling
 * them.
 */
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

#include "services/requests.hpp"
#include "services/sound_library.hpp"
#include "state/memory_map.hpp"
#include "support/fixture.hpp"
#include "support/input_fixture.hpp"
#include "support/map_fixture.hpp"
#include "support/orders_fixture.hpp"
#include "util/sha256.hpp"

namespace requests_test {

namespace {

using ov_core::Bytes;
using ov_core::EngineError;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
using ov_core::player::Runtime;
namespace audio = ov_core::sound_library;
namespace mm = ov_core::memory_map;
namespace ev = ov_core::player::event_kind;

const EngineError kTextsNotLoaded = EngineError::unported_callee(
    "TextGetMessage with the text table pointer 0x5099a4 = 0 (texts not loaded)", 0x478A47);

// Attaches a fresh runtime, so the event log starts empty, even on an image that already had one.
// Phase and frame matter only to tests that check the stamp put on an event.
void attach(MemoriaJogo& m, bool capture_texts, bool capture_sounds, u32 phase = 3, u32 frame = 9) {
  Runtime r;
  r.input.capture_texts = capture_texts;
  r.input.capture_sounds = capture_sounds;
  r.phase = phase;
  r.frame = frame;
  m.attach_runtime(r);
}

// Answers a copy of the log. An image without a runtime gives an empty list, so callers can expect
// "nothing logged" in both situations.
std::vector<ov_core::player::PlayerEvent> events(const MemoriaJogo& m) {
  return m.runtime() ? m.runtime()->events : std::vector<ov_core::player::PlayerEvent>{};
}

// --- Texts -----------------------------------------------------------------------------

TEST(PlayerText, ALoadedTableAnswersAndNothingIsLogged) {
  // The id 0x10005 finds text 5: only its low 16 bits choose the entry. A table that is present
  // answers even when the runtime captures, and leaves no event.
  for (bool capture : {false, true}) {
    MemoriaJogo m = ov_test::input::screen_image();
    attach(m, capture, false);
    EXPECT_EQ(ov_core::player::text(m, 0x10005, 0x401000).value(), ov_test::input::text_address(5));
    EXPECT_TRUE(events(m).empty());
  }
}

TEST(PlayerText, WithoutTheTableOnlyACapturingRuntimeAnswers) {
  struct Case {
    std::optional<bool> runtime_capture;  // no runtime, or one that captures or not
    ov_core::Result<u32> answer;
    std::size_t logged;
  };
  const std::vector<Case> cases = {
      {std::nullopt, ov_core::fail(kTextsNotLoaded), 0},
      {false, ov_core::fail(kTextsNotLoaded), 0},
      {true, 0u, 1},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = ov_test::input::screen_image();
    // A null table pointer is what makes the request fall through to the runtime, or fail when
    // none is capturing.
    ASSERT_TRUE(m.set_u32(mm::kTextTablePointer, 0).has_value());
    if (c.runtime_capture) attach(m, *c.runtime_capture, false, 2, 41);
    EXPECT_EQ(ov_core::player::text(m, 0x12345, 0x402222), c.answer);
    ASSERT_EQ(events(m).size(), c.logged);
    if (c.logged != 0) {
      // The log holds the caller's address and the id cut to 16 bits: 0x12345 becomes 0x2345.
      EXPECT_EQ(ov_core::player::fixture_text_requests(m), (std::vector<std::array<u32, 3>>{{0x402222, 0x2345, 0}}));
      const auto e = events(m)[0];
      EXPECT_EQ(e.kind(), ev::kText);
      EXPECT_EQ(e.phase(), 2u);
      EXPECT_EQ(e.frame(), 41u);
    }
  }
}

// --- Sounds ----------------------------------------------------------------------------

constexpr u32 kHandles = 0x3000000;

// An image with an unopened sound library (waiting index 30, record 31 marked)
// whose digests are installed, and a free caller handle.
MemoriaJogo sound_image() {
  MemoriaJogo m = ov_test::image_with({{0x498000, 0x2000}, {0x521000, 0x2000}, {kHandles, 0x100}});
  // A pattern that differs from byte to byte, so the digest below depends on the block's contents.
  // The individual fields are written after it, since the pattern would overwrite those lying
  // inside the block.
  for (u32 i = 0; i < mm::kSoundControlBlockSize; ++i)
    EXPECT_TRUE(m.set_u8(mm::kSoundControlBlock + i, u8(i + 9)).has_value());
  EXPECT_TRUE(m.set_u32(mm::kSoundDirty, 0).has_value());
  EXPECT_TRUE(m.set_u32(mm::kSoundWaitingMax, 30).has_value());
  // Records are 44 bytes long. This one comes just after waiting index 30, and its mark lets a
  // test tell whether the library has reached it.
  EXPECT_TRUE(m.set_u32(mm::kSoundWaitingRecords + 44 * 31, 0xAAAAAAAA).has_value());
  EXPECT_TRUE(m.set_u32(kHandles, 0xFFFFFFFF).has_value());
  // The control digest is taken from a copy with the word at offset 72 set to 1; the image itself
  // is not changed. The copy must be read after the writes above for the digest to include them.
  Bytes control = m.read_copy(mm::kSoundControlBlock, mm::kSoundControlBlockSize).value();
  ov_core::le::put_u32(control.data() + 72, 1);
  audio::install({ov_core::sha256::digest(control),
                  ov_core::sha256::digest(m.read_copy(mm::kSoundSamples, mm::kSoundSamplesSize).value())});
  return m;
}

// Reads 0xAAAAAAAA until the library handles a request, then 0.
u32 record_31(const MemoriaJogo& m) { return m.u32(mm::kSoundWaitingRecords + 44 * 31).value(); }

TEST(PlayerSound, EveryRequestIsLoggedWithARuntimeAndOnlyCapturedOnesStayAwayFromTheLibrary) {
  struct Case {
    const char* name;
    std::optional<bool> runtime_capture;
    u32 answer;
    bool library_touched;
  };
  const std::vector<Case> cases = {
      {"no runtime: the library answers", std::nullopt, 0, true},
      {"a runtime that does not capture: logged, then the library", false, 0, true},
      {"a capturing runtime: logged, eax answers", true, 0x41, false},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = sound_image();
    if (c.runtime_capture) attach(m, false, *c.runtime_capture, 3, 77);
    // Bank A, free handle through ebx; volume flag 2 (bit 0 clear) hides the volume.
    const auto answer = ov_core::player::sound(m, 0x447D72, 1, {0x41, 0x55, kHandles, 0x66}, 2, 90);
    ASSERT_TRUE(answer.has_value()) << c.name << ": " << answer.error().display();
    EXPECT_EQ(*answer, c.answer) << c.name;
    EXPECT_EQ(record_31(m) == 0, c.library_touched) << c.name;
    if (c.runtime_capture) {
      // The volume 90 is logged as 0 because flag 2 has bit 0 clear. The handle and the other
      // registers are logged as they were passed.
      EXPECT_EQ(ov_core::player::fixture_sound_requests(m),
                (std::vector<std::array<u32, 8>>{{0x447D72, 1, 0x41, 0x55, kHandles, 0x66, 2, 0}}))
          << c.name;
      EXPECT_EQ(events(m)[0].frame(), 77u);
    } else {
      EXPECT_TRUE(events(m).empty());
    }
  }
  audio::uninstall();
}

TEST(PlayerSound, TheVolumeIsLoggedWhenItsFlagSaysSoAndALibraryRefusalIsTheRequestsError) {
  MemoriaJogo m = sound_image();
  attach(m, false, true);
  // Flags 1 and 3 both have bit 0 set, so the volumes 90 and 91 appear in the log.
  ASSERT_TRUE(ov_core::player::sound(m, 0x1000, 0, {kHandles, 1, 2, 3}, 1, 90).has_value());
  ASSERT_TRUE(ov_core::player::sound(m, 0x1001, 0, {kHandles, 1, 2, 3}, 3, 91).has_value());
  EXPECT_EQ(
      ov_core::player::fixture_sound_requests(m),
      (std::vector<std::array<u32, 8>>{{0x1000, 0, kHandles, 1, 2, 3, 1, 90}, {0x1001, 0, kHandles, 1, 2, 3, 3, 91}}));
  // Not captured, a library that is not the unopened one refuses, after the log.
  attach(m, false, false);
  audio::uninstall();
  EXPECT_EQ(
      ov_core::player::sound(m, 0x1002, 0, {kHandles, 1, 2, 3}, 0, 0).error(),
      EngineError::unported_callee("SoundRequestProvider outside accepted unopened private sound image", 0x48AAC0));
  EXPECT_EQ(ov_core::player::fixture_sound_requests(m).size(), 1u);
}

TEST(VoiceOver, AVoiceOverReleasesTheRunningVoiceThenPlays) {
  auto m = ov_test::map::game_image();
  ov_test::orders::capture_sounds(m);
  // The voice's handle lies 256 bytes into the record of the structure named by eax, here 12.
  const u32 handle = ov_test::map::structure_record(12) + 256;
  struct Case {
    u32 variant;
    u32 word;
  };
  // Variants 1 and 6 give words of their own, while 7 and 9 give the number shifted left by eight
  // bits: 0x700 and 0x900. The last case has high bits set, which the word ignores.
  for (const Case c : {Case{1, 0x00010300}, Case{6, 0x00020200}, Case{0, 0}, Case{7, 0x700}, Case{0xAB0009, 0x900}}) {
    // One image serves all the cases and its log keeps growing, so each case looks only at the two
    // events added after this count.
    const auto before = ov_test::orders::sounds(m).size();
    ov_core::state::Registers in;
    in.eax = 12;
    in.edx = 0x3344;
    in.ecx = c.variant;
    in.ebx = 0xAABBCCDD;
    in.esi = 0x44;
    in.esp = 0x520100;
    const auto out = ov_core::player::voice_over(m, in);
    ASSERT_TRUE(out.has_value()) << out.error().display();
    const ov_core::state::Registers r = *out;
    EXPECT_EQ(r.edx, handle);
    EXPECT_EQ(r.ecx, c.word);
    EXPECT_EQ(r.eax, 65u);  // a captured request answers its eax
    const auto sounds = ov_test::orders::sounds(m);
    ASSERT_EQ(sounds.size(), before + 2);
    // The stop request logs the variant uncut, 0xAB0009 included. Its sixth entry is ebx with the
    // low byte replaced by that of esi: 0xAABBCCDD and 0x44 give 0xAABBCC44.
    const std::array<u32, 8> stop = {0x41A1D3, 0, handle, c.variant, 0, 0xAABBCC44, 0, 0};
    // The play request comes second and takes the same handle, so the running voice must be
    // released first. Its flag 1 has bit 0 set, hence the logged volume of 256.
    const std::array<u32, 8> play = {0x41A221, 1, 65, c.word, handle, 0x44, 1, 256};
    EXPECT_EQ(sounds[before], stop);
    EXPECT_EQ(sounds[before + 1], play);
  }
  // A structure number of 1000 is refused with an error naming the structure step.
  ov_core::state::Registers past;
  past.eax = 1000;
  EXPECT_EQ(ov_core::player::voice_over(m, past).error(),
            EngineError::unported_callee("VoixOffAsk structure", 0x41A1B5));
}

}  // namespace

}  // namespace requests_test
