/*
 * Builds small memory images holding a patterned sound library and checks how the audio functions
 * treat them. The installed digests are state that outlives any single image, so an image passes
 * only while digests of matching content are installed. The tests therefore pair an image with its
 * digests, then call validate, manage or request and compare both the answer and the memory left
 * behind. The later tests cover the manifest text that carries those digests, from a round trip
 * through malformed input to the manifest of the synthetic CD.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "data/game_files.hpp"
#include "services/sound_library.hpp"
#include "state/memory_map.hpp"
#include "support/fixture.hpp"
#include "support/temp_dir.hpp"
#include "testkit/stage_move.hpp"
#include "testkit/synthetic_cd.hpp"
#include "util/sha256.hpp"

namespace sound_library_test {

namespace {

using ov_core::Bytes;
using ov_core::EngineError;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
namespace audio = ov_core::sound_library;
namespace mm = ov_core::memory_map;

constexpr u32 kHandles = 0x3000000;  // caller handle words
constexpr u32 kFreeHandle = kHandles;
constexpr u32 kBusyHandle = kHandles + 4;

// The library's data as an unopened executable holds them: a patterned
// control block (dirty word 0, highest waiting index 40), a patterned sample
// table whose waiting records' first words are 0xAAAAAAAA, and two caller
// handles, one free and one in use.
MemoriaJogo library_image(u32 waiting = 40) {
  // The mapped ranges have to cover the library addresses written below as well as the caller
  // handles. Failures are reported with EXPECT because ASSERT needs a function returning void.
  MemoriaJogo m = ov_test::image_with({{0x498000, 0x2000}, {0x521000, 0x2000}, {kHandles, 0x100}});
  for (u32 i = 0; i < mm::kSoundControlBlockSize; ++i)
    EXPECT_TRUE(m.set_u8(mm::kSoundControlBlock + i, u8(3 * i + 1)).has_value());
  for (u32 i = 0; i < mm::kSoundSamplesSize; ++i) EXPECT_TRUE(m.set_u8(mm::kSoundSamples + i, u8(i * 7)).has_value());
  // Runs over 0 to 70 inclusive, so 71 records at a stride of 44 bytes get a nonzero first word.
  // This must follow the sample pattern, which would otherwise overwrite it, and it makes a
  // cleared record easy to tell from an untouched one.
  for (u32 k = 0; k <= 70; ++k) EXPECT_TRUE(m.set_u32(mm::kSoundWaitingRecords + 44 * k, 0xAAAAAAAA).has_value());
  // The dirty word and the waiting index go in after the control block pattern so that the pattern
  // does not replace them.
  EXPECT_TRUE(m.set_u32(mm::kSoundDirty, 0).has_value());
  EXPECT_TRUE(m.set_u32(mm::kSoundWaitingMax, waiting).has_value());
  EXPECT_TRUE(m.set_u32(kFreeHandle, 0xFFFFFFFF).has_value());
  EXPECT_TRUE(m.set_u32(kBusyHandle, 7).has_value());
  return m;
}

// The digests of an image's library, as a manifest would list them.
audio::LibraryDigests digests_of(const MemoriaJogo& m) {
  Bytes control = m.read_copy(mm::kSoundControlBlock, mm::kSoundControlBlockSize).value();
  // Only the copy is changed: its word at offset 72 is forced to 1 before hashing. Images that
  // differ in nothing but that word thus get equal digests, and the image passed in stays as it
  // was.
  ov_core::le::put_u32(control.data() + 72, 1);
  const Bytes samples = m.read_copy(mm::kSoundSamples, mm::kSoundSamplesSize).value();
  return {ov_core::sha256::digest(control), ov_core::sha256::digest(samples)};
}

// Installs the digests of the default image, waiting index 40, before each test and removes them
// afterwards so they do not leak into another test. A test that uses a different image has to
// install digests of its own.
class PlayerAudio : public ::testing::Test {
 protected:
  void SetUp() override { audio::install(digests_of(library_image())); }
  void TearDown() override { audio::uninstall(); }
};

using ov_test::unported;
const char* const kOutside = "SoundRequestProvider outside accepted unopened private sound image";

TEST_F(PlayerAudio, ADirtyWordOfOneIsAcceptedAndManageClearsIt) {
  for (u32 dirty : {0u, 1u}) {
    MemoriaJogo m = library_image();
    ASSERT_TRUE(m.set_u32(mm::kSoundDirty, dirty).has_value());
    EXPECT_TRUE(audio::validate(m, 0x1234).has_value()) << dirty;
    // The answer is 1 and the word ends at 0 whether it started at 0 or at 1.
    EXPECT_EQ(audio::manage(m).value(), 1u);
    EXPECT_EQ(m.u32(mm::kSoundDirty).value(), 0u);
  }
  MemoriaJogo m = library_image();
  ASSERT_TRUE(m.set_u32(mm::kSoundDirty, 2).has_value());
  // Any value tried beyond 0 and 1 is an error rather than something to clear; here 2 is refused
  // with the address 0x48AACA.
  EXPECT_EQ(audio::manage(m).error(), unported("SoundRequestProvider uncaptured dirty word", 0x48AACA));
}

TEST_F(PlayerAudio, ALibraryUnlikeTheManifestsIsRefused) {
  struct Case {
    std::string name;
    // The callables return void because ASSERT_TRUE needs it. A failed assertion inside one leaves
    // only that callable, not the test.
    std::function<void(MemoriaJogo&)> change;
  };
  const std::vector<Case> cases = {
      {"a control block byte", [](MemoriaJogo& m) { ASSERT_TRUE(m.set_u8(mm::kSoundControlBlock, 0).has_value()); }},
      {"the last sample byte",
       [](MemoriaJogo& m) { ASSERT_TRUE(m.set_u8(mm::kSoundSamples + mm::kSoundSamplesSize - 1, 1).has_value()); }},
      {"no manifest installed", [](MemoriaJogo&) { audio::uninstall(); }},
  };
  for (const Case& c : cases) {
    // Installing inside the loop keeps the cases independent, since one of them uninstalls the
    // digests.
    audio::install(digests_of(library_image()));
    MemoriaJogo m = library_image();
    c.change(m);
    EXPECT_EQ(audio::validate(m, 0x4321).error(), unported(kOutside, 0x4321)) << c.name;
    // validate reports the address it was handed, while request reports 0x48AA79. With a matching
    // library these same arguments would answer 0, so the error can only come from the library
    // check.
    EXPECT_EQ(audio::request(m, 1, {0x41, 0, kFreeHandle, 0}).error(), unported(kOutside, 0x48AA79)) << c.name;
  }
}

TEST_F(PlayerAudio, AnUnchangedLibraryIsNotHashedTwiceOnOneThread) {
  MemoriaJogo m = library_image();
  ASSERT_TRUE(audio::validate(m, 1).has_value());
  // The count is taken after the first validate, so hashing done by the setup or by that first
  // check does not matter.
  const auto hashed = audio::hashes_on_this_thread();
  ASSERT_TRUE(audio::validate(m, 1).has_value());
  ASSERT_TRUE(audio::manage(m).has_value());  // the dirty word does not count
  EXPECT_EQ(audio::hashes_on_this_thread(), hashed);
  ASSERT_TRUE(m.set_u8(mm::kSoundSamples + 5, 0x99).has_value());
  EXPECT_FALSE(audio::validate(m, 1).has_value());
  // The changed sample byte costs exactly one more count, which shows the refusal came from a
  // fresh hash and not from a remembered result.
  EXPECT_EQ(audio::hashes_on_this_thread(), hashed + 1);
}

// With a nonzero flag the bank letter is in eax and the handle in ebx; with flag 0 the handle is
// in eax. In the cases that clear a record the flag is 1 or 3, the bank is A or B and the index
// lies below 70. For example, index 40 clears the first word of record 41, at 44 * 41 = 1804 bytes
// into the records, while index 70 has no following record to clear and still answers 0.
TEST_F(PlayerAudio, RequestsAnswerAndKeepTheWaitingListAsTheLibraryDoes) {
  struct Case {
    std::string name;
    u32 flag;
    std::array<u32, 4> registers;  // eax, edx, ebx, ecx
    u32 waiting;
    ov_core::Result<u32> answer;
    bool record_cleared;  // the record after the highest waiting index
  };
  using ov_core::fail;
  const std::vector<Case> cases = {
      {"no bank letter answers edx, the handle unread", 1, {0x43, 0x777, kBusyHandle, 0}, 40, 0x777u, false},
      {"bank A, free handle", 1, {0x41, 5, kFreeHandle, 0}, 40, 0u, true},
      {"bank B, free handle", 3, {0x42, 5, kFreeHandle, 0}, 19, 0u, true},
      {"bank P, flag 2: handle checked, list untouched", 2, {0x50, 5, kFreeHandle, 0}, 40, 0u, false},
      {"flag 0 reads the handle through eax", 0, {kFreeHandle, 5, 0, 0}, 40, 0u, false},
      {"a full waiting list is left alone", 1, {0x41, 5, kFreeHandle, 0}, 70, 0u, false},
      {"a handle in use",
       1,
       {0x41, 5, kBusyHandle, 0},
       40,
       fail(unported("SoundRequestProvider unopened display requires a free caller handle", 0x48AA79)),
       false},
      {"a handle in use, flag 0",
       0,
       {kBusyHandle, 5, 0, 0},
       40,
       fail(unported("SoundRequestProvider unopened display requires a free caller handle", 0x48AAC0)),
       false},
      {"waiting index 18",
       1,
       {0x41, 5, kFreeHandle, 0},
       18,
       fail(unported("Waiting maximum index outside 19..70", 0x48AEFA)),
       false},
      {"waiting index 71",
       1,
       {0x41, 5, kFreeHandle, 0},
       71,
       fail(unported("Waiting maximum index outside 19..70", 0x48AEFA)),
       false},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = library_image(c.waiting);
    // The waiting index is part of the hashed control block, so the digests must come from this
    // case's image. With the fixture's digests an index such as 18 would be refused as a foreign
    // library before its range was looked at.
    audio::install(digests_of(m));
    // A full copy taken before the call, so that a stray write anywhere in the image shows up,
    // including one made by a request that ends in an error.
    const MemoriaJogo before = m;
    const auto answer = audio::request(m, c.flag, c.registers);
    EXPECT_EQ(answer, c.answer) << c.name;
    // The highest waiting index reads as it was; only the record after it may change.
    EXPECT_EQ(m.u32(mm::kSoundWaitingMax).value(), c.waiting) << c.name;
    // The expected change is checked and then undone by restoring 0xAAAAAAAA, which lets the
    // comparison below demand an identical image in all cases.
    if (c.record_cleared) {
      EXPECT_EQ(m.u32(mm::kSoundWaitingRecords + 44 * (c.waiting + 1)).value(), 0u) << c.name;
      ASSERT_TRUE(m.set_u32(mm::kSoundWaitingRecords + 44 * (c.waiting + 1), 0xAAAAAAAA).has_value());
    }
    EXPECT_TRUE(m == before) << c.name;
  }
}

TEST(SoundLibraryManifest, TheManifestReadsBackTheDigestsItWasWrittenWith) {
  const audio::LibraryDigests d = digests_of(library_image());
  const auto read = audio::parse_manifest(audio::manifest_json(d));
  ASSERT_TRUE(read.has_value()) << read.error().detail;
  EXPECT_EQ(*read, d);
}

// Each text is paired with the exact detail it must produce. Some texts break two rules and so fix
// the order of the checks: a repeated or non-string control_block_sha256 is reported even though
// sample_table_sha256 is absent too.
TEST(SoundLibraryManifest, ManifestsThatAreNotExactlyTheFormatAreRefused) {
  // 64 lower-case digits form a well-formed digest; h.substr(1) below has 63 and so tests the
  // length, while the string of 'A' tests the letter case.
  const std::string h(64, 'a');
  const std::string head = "{\"schema\": \"ostvar/sound-library/1\", ";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "not a JSON object"},
      {"[]", "not a JSON object"},
      {"{\"schema\": \"ostvar/other/1\", \"control_block_sha256\": \"" + h + "\", \"sample_table_sha256\": \"" + h +
           "\"}",
       "schema is not ostvar/sound-library/1"},
      {head + "\"control_block_sha256\": \"" + h + "\"}", "sample_table_sha256 is missing"},
      {head + "\"control_block_sha256\": \"" + h + "\", \"sample_table_sha256\": \"" + h + "\", \"x\": \"y\"}",
       "x is no field of a sound library manifest"},
      {head + "\"control_block_sha256\": \"" + std::string(64, 'A') + "\", \"sample_table_sha256\": \"" + h + "\"}",
       "control_block_sha256 is not 64 lower-case hexadecimal digits"},
      {head + "\"control_block_sha256\": \"" + h + "\", \"sample_table_sha256\": \"" + h.substr(1) + "\"}",
       "sample_table_sha256 is not 64 lower-case hexadecimal digits"},
      {head + "\"control_block_sha256\": \"" + h + "\", \"control_block_sha256\": \"" + h + "\"}",
       "field control_block_sha256 given twice"},
      {head + "\"control_block_sha256\": 5}", "field control_block_sha256 is not a plain string"},
      {head + "\"control_block_sha256\": \"" + h + "\", \"sample_table_sha256\": \"" + h + "\"} x",
       "text after the object"},
  };
  for (const auto& [text, detail] : cases) {
    const auto read = audio::parse_manifest(text);
    ASSERT_FALSE(read.has_value()) << text;
    EXPECT_EQ(read.error().detail, detail) << text;
  }
}

}  // namespace

namespace {

// The synthetic CD carries the manifest of its own executable's library: a
// stage loaded from it passes the check, and the folder mkcd writes holds it.
TEST(SoundLibraryManifest, TheSyntheticCdsManifestAcceptsTheLibraryOfALoadedStage) {
  // Uses no fixture, so it installs and uninstalls the digests itself. The assertions that can end
  // the test early stand before the first install or after the uninstall, so none of them leaves
  // digests behind.
  const auto digests = audio::parse_manifest(ov_test::synthetic_sound_manifest());
  ASSERT_TRUE(digests.has_value()) << digests.error().detail;
  EXPECT_EQ(*digests, ov_test::synthetic_sound_library());
  auto image = ov_test::synthetic_stage_move_image();
  ASSERT_TRUE(image.has_value()) << image.error().display();
  audio::install(*digests);
  EXPECT_TRUE(audio::validate(*image, 0x48AA79).has_value());
  EXPECT_EQ(audio::manage(*image).value(), 1u);
  // Another library's manifest does not.
  audio::LibraryDigests other = *digests;
  // One flipped bit is enough. The image's library was accepted just before, so the refusal shows
  // that validate compares with the digests installed now and does not reuse its earlier verdict.
  other.sample_table[0] ^= 1;
  audio::install(other);
  EXPECT_FALSE(audio::validate(*image, 0x48AA79).has_value());
  audio::uninstall();

  ov_test::TempDir dir;
  std::string error;
  ASSERT_TRUE(ov_test::write_synthetic_cd(dir.path(), error)) << error;
  const auto file = ov_core::game_files::read_file(dir / std::string(audio::kManifestPath));
  ASSERT_TRUE(file.has_value());
  // The file is compared as raw bytes with the generated text, so a difference in spacing or line
  // endings fails as well.
  EXPECT_EQ(std::string(file->begin(), file->end()), ov_test::synthetic_sound_manifest());
}

}  // namespace

}  // namespace sound_library_test
