/*
 * Plants a menu state in a memory image, runs the change to play mode 18 and checks the bytes and
 * events it leaves. The first group calls the menu step, which writes events to the caller's log
 * and released blocks to a second image; the later group calls the campaign resumes, which return
 * their events as a list. A test starts from menu_image and patches single fields before the call,
 * since the call reads them. Recorded in full, a change from a menu without a sprite bank gives a
 * kind 1 entry event, then 'e', then 'f'.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "input/screen_steps.hpp"
#include "mission/campaign_flow.hpp"
#include "state/memory_map.hpp"
#include "support/fixture.hpp"
#include "support/input_fixture.hpp"

namespace return_to_game_test {

namespace {

using ov_core::EngineError;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::frame::EventLog;
using ov_core::frame::FrameEvent;
using ov_core::frame::FrameInput;
using ov_core::memory::MemoriaJogo;
namespace fx = ov_test::map;
namespace in = ov_test::input;
namespace fi = ov_core::screen_steps;
namespace cf = ov_core::campaign_flow;

using ov_test::unported;

// Travels in words[10]. The 'e' event must report it less 336, which is 0x0019FDB0.
constexpr u32 kStack = 0x0019FF00;
// Travels in words[2] and must come back in two places: the second register of the 'e' event and
// the kMenuWord field.
constexpr u32 kWord2 = 0xCAFE0002;

// Sets just the two words whose effect is checked; the others keep the defaults of FrameInput.
FrameInput frame_input() {
  FrameInput f;
  f.words[2] = kWord2;
  f.words[10] = kStack;
  return f;
}

// The game as the pause menu leaves it: mode 16, margin set aside, a menu
// title and items, the install directory and the music file name.
MemoriaJogo menu_image(u8 mode = 16, const char* directory = "D:\\OSTVAR\\", const char* file = "GAME01") {
  // The mode chooses the menu being left, and directory plus file form the path whose first 16
  // bytes the events carry, so tests vary these three.
  MemoriaJogo m = in::screen_image();
  fx::put8(m, ov_core::memory_map::kGameMode, mode);
  // The low byte, 2, is the value expected in kViewMargin once play has begun.
  fx::put16(m, ov_core::memory_map::kSavedViewportMargin, 0x0702);
  // Title and item count start non-zero so that their clearing on entry to play shows.
  fx::put32(m, ov_core::memory_map::kMenuTitle, 0x4A0000);
  fx::put16(m, ov_core::memory_map::kMenuItemCount, 5);
  // The two bytes differ, so the 'f' event's args (0, then 9) also prove their order.
  fx::put8(m, ov_core::memory_map::kCdAudio0, 0);
  fx::put8(m, ov_core::memory_map::kCdAudio1, 9);
  in::put_string(m, ov_core::memory_map::kInstallDirectory, directory);
  in::put_string(m, ov_core::memory_map::kMusicFile, file);
  return m;
}

// Builds a complete expected event of kind 2, so that one comparison covers all the fields set
// here. The mask says which of the four stack words hold part of the path; audio stays zero for
// the 'e' event.
FrameEvent boundary(u8 code, u32 site, std::array<u32, 4> registers, std::array<u32, 4> stack, u32 mask,
                    std::array<u32, 2> audio = {0, 0}) {
  FrameEvent e;
  e.kind = 2;
  e.id = code;
  e.site = site;
  e.args[0] = audio[0];
  e.args[1] = audio[1];
  e.registers = registers;
  e.stack = stack;
  e.stack_mask = mask;
  return e;
}

// Packs four characters as a little-endian word, the way they lie in memory: "D:\O" gives
// 0x4F5C3A44. The cast to u8 comes first because a negative char would otherwise not convert to
// its byte value. The argument must have four readable characters, hence the explicit NUL in
// "ABC\0" below.
u32 word(const char* four) {
  return u32{static_cast<u8>(four[0])} | u32{static_cast<u8>(four[1])} << 8 | u32{static_cast<u8>(four[2])} << 16 |
         u32{static_cast<u8>(four[3])} << 24;
}

TEST(MenuInit18, EntersPlayAndAsksForTheGamesMusic) {
  // "D:\OSTVAR\" (10 bytes) + "GAME01" (6) + NUL: 17 bytes, mask 15.
  MemoriaJogo m = menu_image();
  // Index 40 selects the byte planted on the next line, and the step must leave the index at 41.
  fx::put8(m, ov_core::memory_map::kPermutationIndex, 40);
  fx::put8(m, ov_core::memory_map::kPermutation + 40, 0x21);  // odd: track 3
  EventLog log(true);
  MemoriaJogo freed;
  const auto r = fi::menu(m, frame_input(), log, freed);
  ASSERT_TRUE(r) << r.error().display();

  // The sixteen characters fill the four words exactly, so the closing NUL falls in a fifth word
  // that the event does not carry.
  const std::array<u32, 4> path = {word("D:\\O"), word("STVA"), word("R\\GA"), word("ME01")};
  ASSERT_EQ(log.events().size(), 3u);
  FrameEvent entry;
  entry.kind = 1;
  entry.id = 1;
  entry.site = 0x46837A;
  EXPECT_EQ(log.events()[0], entry);
  // The last register is minus the directory length plus two: ten characters give -12, or
  // 0xFFFFFFF4. The file name does not count in it.
  EXPECT_EQ(log.events()[1], boundary('e', 0x46847B, {kStack - 336, kWord2, 0, 0xFFFFFFF4u}, path, 15));
  const FrameEvent& f = log.events()[2];
  EXPECT_EQ(f.id, u32{'f'});
  EXPECT_EQ(f.site, 0x4684BDu);
  EXPECT_EQ(f.args[0], 0u);
  EXPECT_EQ(f.args[1], 9u);
  EXPECT_EQ(f.registers[0], 3u);
  EXPECT_EQ(f.registers[1], 0u);
  // Just the low byte is compared, because it alone is known to hold the advanced index.
  EXPECT_EQ(f.registers[2] & 0xFFu, 41u);
  EXPECT_EQ(f.registers[3], 2u);
  EXPECT_EQ(f.stack, path);
  EXPECT_EQ(f.stack_mask, 15u);

  // From here on the image itself is checked: the mode, the advanced index, the restored margin
  // and the cleared menu fields must agree with what the events reported.
  EXPECT_EQ(fx::get8(m, ov_core::memory_map::kGameMode), 18u);
  EXPECT_EQ(fx::get32(m, ov_core::memory_map::kMenuWord), kWord2);
  EXPECT_EQ(fx::get8(m, ov_core::memory_map::kPermutationIndex), 41u);
  EXPECT_EQ(fx::get8(m, ov_core::memory_map::kViewMargin), 2u);
  EXPECT_EQ(fx::get32(m, ov_core::memory_map::kMenuTitle), 0u);
  EXPECT_EQ(fx::get16(m, ov_core::memory_map::kMenuItemCount), 0u);
  EXPECT_EQ(fx::get16(m, ov_core::memory_map::kZoneLast), 31u) << "the game's mouse zones are set";
}

TEST(MenuInit18, TrackFollowsThePermutationAndItsIndexWraps) {
  // The track is 2 for an even permutation byte and 3 for an odd one: 0x10 gives 2 and 0x11 gives
  // 3. Index 255 reads the last of 256 bytes and must then become 0.
  for (const auto& [index, byte, track] : std::vector<std::tuple<u8, u8, u32>>{{255, 0x10, 2}, {3, 0x11, 3}}) {
    MemoriaJogo m = menu_image();
    fx::put8(m, ov_core::memory_map::kPermutationIndex, index);
    fx::put8(m, ov_core::memory_map::kPermutation + index, byte);
    EventLog log(false);
    MemoriaJogo freed;
    ASSERT_TRUE(fi::menu(m, frame_input(), log, freed));
    // The cast gives the same wrap as the stored byte: 255 + 1 becomes 0.
    const u8 next = static_cast<u8>(index + 1);
    EXPECT_EQ(fx::get8(m, ov_core::memory_map::kPermutationIndex), next);
    // Without record-all only the music request remains.
    ASSERT_EQ(log.events().size(), 1u);
    EXPECT_EQ(log.events()[0].id, u32{'f'});
    EXPECT_EQ(log.events()[0].registers[0], track);
    EXPECT_EQ(log.events()[0].registers[2] & 0xFFu, next);
  }
}

// A mask bit is set when its word holds at least one byte of the joined path, the NUL included.
// "AB" + "C" takes 4 bytes and gives mask 1; "AB" + "CD" takes 5, so the NUL alone opens a second
// word and the mask is 3. Beyond four words the path is cut and the mask stays 15.
TEST(MenuInit18, PathWordsAndMask) {
  struct Case {
    const char* directory;
    const char* file;
    u32 mask;
    std::array<u32, 4> words;
    // Minus the directory length plus two, as a 32-bit word: the 19-letter directory gives -21, or
    // 0xFFFFFFEB, whatever the file name is.
    u32 minus_length;
  };
  const Case cases[] = {
      {"", "", 1, {0, 0, 0, 0}, 0xFFFFFFFEu},
      {"AB", "C", 1, {word("ABC\0"), 0, 0, 0}, 0xFFFFFFFCu},
      {"AB", "CD", 3, {word("ABCD"), 0, 0, 0}, 0xFFFFFFFCu},
      {"ABCD", "EFGH", 7, {word("ABCD"), word("EFGH"), 0, 0}, 0xFFFFFFFAu},
      {"ABCDEF", "GHIJKL", 15, {word("ABCD"), word("EFGH"), word("IJKL"), 0}, 0xFFFFFFF8u},
      {"ABCDEFGHIJKLMNOPQRS", "T", 15, {word("ABCD"), word("EFGH"), word("IJKL"), word("MNOP")}, 0xFFFFFFEBu},
  };
  for (const Case& c : cases) {
    // Leaving from mode 2 here shows that the path handling is not tied to the pause menu's mode
    // 16.
    MemoriaJogo m = menu_image(2, c.directory, c.file);
    EventLog log(true);
    MemoriaJogo freed;
    ASSERT_TRUE(fi::menu(m, frame_input(), log, freed));
    ASSERT_EQ(log.events().size(), 3u);
    // Events 1 and 2 are 'e' and 'f'; both must carry the same words and mask.
    for (std::size_t i : {std::size_t{1}, std::size_t{2}}) {
      EXPECT_EQ(log.events()[i].stack_mask, c.mask) << c.directory << "+" << c.file;
      EXPECT_EQ(log.events()[i].stack, c.words) << c.directory << "+" << c.file;
    }
    EXPECT_EQ(log.events()[1].registers[3], c.minus_length) << c.directory;
  }
}

TEST(MenuInit18, FromPlayNothingHappens) {
  MemoriaJogo m = menu_image(18);
  fx::put32(m, ov_core::memory_map::kBank, 0x1234);  // not even looked at
  // A copy of the whole image, so a write to any field would show and not just one to the mode.
  const MemoriaJogo before = m;
  EventLog log(true);
  MemoriaJogo freed;
  ASSERT_TRUE(fi::menu(m, frame_input(), log, freed));
  EXPECT_EQ(m, before);
  EXPECT_TRUE(log.events().empty());
}

// Each case spoils one thing in a menu image that would otherwise be accepted, so the error
// returned can be laid to that one change. The errors are compared whole, with their site, which
// tells refusals of the same kind apart.
TEST(MenuInit18, RefusedStates) {
  struct Case {
    const char* what;
    std::function<void(MemoriaJogo&)> set;
    EngineError error;
  };
  std::vector<Case> cases;
  for (const u32 mode : {1u, 6u, 7u, 10u, 19u, 24u}) {
    cases.push_back({"source mode", [mode](MemoriaJogo& m) { fx::put8(m, ov_core::memory_map::kGameMode, mode); },
                     unported("MenuInit source mode", 0x4682F5)});
  }
  cases.push_back({"second bank", [](MemoriaJogo& m) { fx::put32(m, ov_core::memory_map::kBank2, 1); },
                   unported("MenuInit bank2", 0x4683C3)});
  cases.push_back({"asset mode", [](MemoriaJogo& m) { fx::put8(m, ov_core::memory_map::kAssetMode, 1); },
                   unported("MenuInit asset mode", 0x46840E)});
  cases.push_back({"margin not set aside", [](MemoriaJogo& m) { fx::put8(m, ov_core::memory_map::kViewMargin, 1); },
                   unported("MenuInit viewport margin", 0x468C76)});
  cases.push_back({"unterminated install directory",
                   [](MemoriaJogo& m) {
                     // Eight 'x' bytes run straight up to an undeclared byte. The search for the
                     // NUL therefore reaches offset 8 and must fail there, with a one-byte access,
                     // instead of running on.
                     fx::punch_hole(m, ov_core::memory_map::kInstallDirectory + 8, 1);
                     for (u32 i = 0; i < 8; ++i) fx::put8(m, ov_core::memory_map::kInstallDirectory + i, 'x');
                   },
                   EngineError::undeclared_access(ov_core::memory_map::kInstallDirectory + 8, 1)});
  for (const Case& c : cases) {
    // A fresh image for each case, since the setters would otherwise pile up and an earlier fault
    // would hide a later one.
    MemoriaJogo m = menu_image();
    c.set(m);
    EventLog log(true);
    MemoriaJogo freed;
    const auto r = fi::menu(m, frame_input(), log, freed);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error(), c.error) << c.what << ": " << r.error().display();
  }
}

// A sprite bank of two entries (the second empty) with one pixel block.
constexpr u32 kBankHeader = 0x3800000;
// One four-byte pointer per entry, so 8 bytes serve two entries.
constexpr u32 kBankTable = 0x3810000;
// The entry's pixel pointer lies at offset 8.
constexpr u32 kBankEntry = 0x3820000;
constexpr u32 kBankPixels = 0x3830000;

// Links the blocks header to table to entry to pixels, then stores the header's address in kBank.
// An ASSERT failing here leaves just this helper; the calling test goes on with a half-built bank.
void plant_bank(MemoriaJogo& m) {
  ASSERT_TRUE(m.declare(kBankHeader, ov_core::Bytes(8, 0)));
  ASSERT_TRUE(m.declare(kBankTable, ov_core::Bytes(8, 0)));
  ASSERT_TRUE(m.declare(kBankEntry, ov_core::Bytes(12, 0)));
  ASSERT_TRUE(m.declare(kBankPixels, ov_core::Bytes(16, 0xAB)));
  // The count is 2 although one pointer is set: the second stays zero, so the release must step
  // over an empty entry.
  fx::put16(m, kBankHeader, 2);
  fx::put32(m, kBankHeader + 4, kBankTable);
  fx::put32(m, kBankTable, kBankEntry);
  fx::put32(m, kBankEntry + 8, kBankPixels);
  fx::put32(m, ov_core::memory_map::kBank, kBankHeader);
}

// The release follows the pointers down and frees the blocks from the inside out. A block must be
// read for its pointers before it goes, which is why the header comes last.
TEST(MenuInit18, StartFormReleasesTheMenusSpriteBank) {
  for (const bool record_all : {true, false}) {
    MemoriaJogo m = menu_image();
    plant_bank(m);
    // The image and the log each have their own record-all switch; both are set alike here.
    m.set_record_all(record_all);
    EventLog log(record_all);
    MemoriaJogo freed;
    const auto r = fi::menu(m, frame_input(), log, freed);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(fx::get32(m, ov_core::memory_map::kBank), 0u);
    for (const u32 block : {kBankHeader, kBankTable, kBankEntry, kBankPixels}) {
      EXPECT_FALSE(m.region_length(block).has_value()) << std::hex << block;
      // The blocks leave the image in both runs, but their contents are handed over in the second
      // image just when everything is recorded.
      EXPECT_EQ(freed.region_length(block).has_value(), record_all) << std::hex << block;
    }
    std::vector<u32> frees;
    for (const FrameEvent& e : log.events()) {
      // Kind 3 events name the freed block in args[0]; the other events of a release are counted
      // below but not examined.
      if (e.kind == 3) frees.push_back(e.args[0]);
    }
    if (record_all) {
      EXPECT_EQ(frees, (std::vector<u32>{kBankPixels, kBankEntry, kBankTable, kBankHeader}));
      // The usual three events plus five for each of the four blocks, 23 in all.
      EXPECT_EQ(log.events().size(), 3u + 4u * 5u);
      EXPECT_EQ(freed.read_copy(kBankPixels, 16).value(), ov_core::Bytes(16, 0xAB));
    } else {
      EXPECT_TRUE(frees.empty());
      EXPECT_EQ(log.events().size(), 1u);
    }
  }
}

TEST(MenuInit18, FlipStepOnlyInAStartPhaseWithHostInput) {
  // With a host runtime attached, phase 1 takes the counter from 4 to 3 and phase 3 leaves it at
  // 4.
  for (const auto& [phase, stepped] : std::vector<std::pair<u32, bool>>{{1, true}, {3, false}}) {
    MemoriaJogo m = menu_image();
    in::attach_runtime(m, phase);
    fx::put8(m, ov_core::memory_map::kFlipCounter, 4);
    fx::put32(m, ov_core::memory_map::kFrameCounter, 2);
    EventLog log(true);
    MemoriaJogo freed;
    ASSERT_TRUE(fi::menu(m, frame_input(), log, freed));
    EXPECT_EQ(fx::get8(m, ov_core::memory_map::kFlipCounter), stepped ? 3u : 4u) << phase;
  }
}

// --- Resume ------------------------------------------------------------------------------

TEST(ReturnToGame, ResumeAlwaysReturnsAllThreeEvents) {
  // Recording is switched off on the image, yet all three events must come back: the resume does
  // not thin out its list as a log made without record-all does.
  MemoriaJogo m = menu_image(16);
  m.set_record_all(false);
  fx::put8(m, ov_core::memory_map::kFlipCounter, 4);
  fx::put32(m, ov_core::memory_map::kFrameCounter, 2);
  const auto r = cf::resume_game(m, frame_input());
  ASSERT_TRUE(r) << r.error().display();
  ASSERT_EQ(r->size(), 3u);
  EXPECT_EQ((*r)[0].kind, 1u);
  EXPECT_EQ((*r)[1].id, u32{'e'});
  EXPECT_EQ((*r)[2].id, u32{'f'});
  EXPECT_EQ(fx::get8(m, ov_core::memory_map::kGameMode), 18u);
  EXPECT_EQ(fx::get8(m, ov_core::memory_map::kFlipCounter), 3u) << "no host input: the menu flip step runs";
  EXPECT_EQ(fx::get8(m, ov_core::memory_map::kEventPending), 0u);
}

// Differs from the pause menu's resume in two ways: it starts from mode 14, and it leaves
// kEventPending at 1 where the other leaves 0.
TEST(ReturnToGame, SaveSlotResumeDrawsTheNextFrame) {
  MemoriaJogo m = menu_image(14);
  const auto r = cf::save_slot_resume(m, frame_input());
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(r->size(), 3u);
  EXPECT_EQ(fx::get8(m, ov_core::memory_map::kEventPending), 1u);
  EXPECT_EQ(fx::get8(m, ov_core::memory_map::kGameMode), 18u);
}

// The pause menu's "back to the game" and the save-slot list took the press
// that chose it (its release comes to play, which never had the press): play
// goes on with no button down nor released, no double click and no box.
TEST(ReturnToGame, PlayGoesOnWithTheMouseLetGoOf) {
  const std::pair<u32, u8> held[] = {{ov_core::memory_map::kLeftDown, 1},    {ov_core::memory_map::kLeftReleased, 1},
                                     {ov_core::memory_map::kDoubleClick, 1}, {ov_core::memory_map::kRightDown, 1},
                                     {ov_core::memory_map::kRightUp, 1},     {ov_core::memory_map::kBoxSelection, 1}};
  using Resume = std::function<ov_core::Result<std::vector<FrameEvent>>(MemoriaJogo&, const FrameInput&)>;
  // Each resume is paired with the mode it accepts; swapping the modes would end in a refusal
  // before the mouse bytes could be checked.
  const std::pair<u8, Resume> resumes[] = {{16, cf::resume_game}, {14, cf::save_slot_resume}};
  for (const auto& [mode, resume] : resumes) {
    MemoriaJogo m = menu_image(mode);
    // All six bytes are set together, so clearing some of them is not enough to pass.
    for (const auto& [address, value] : held) fx::put8(m, address, value);
    const auto r = resume(m, frame_input());
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(fx::get8(m, ov_core::memory_map::kGameMode), 18u);
    for (const auto& [address, value] : held)
      EXPECT_EQ(fx::get8(m, address), 0u) << "from menu " << int{mode} << ", byte " << std::hex << address;
  }
}

// Modes 14 and 16 are crossed over on purpose. The two refusals have different errors, so a caller
// can tell which resume turned the menu away.
TEST(ReturnToGame, EachResumeComesFromItsOwnMenu) {
  {
    MemoriaJogo m = menu_image(14);
    const auto r = cf::resume_game(m, frame_input());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), unported("MenuInit resume source mode", 0x4682BB));
  }
  {
    MemoriaJogo m = menu_image(16);
    const auto r = cf::save_slot_resume(m, frame_input());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), unported("MenuNewSelect save-slot source mode", 0x42C58B));
  }
}

// The same bank that the menu step releases in its start form is refused here, so it must be gone
// before a resume is asked for.
TEST(ReturnToGame, AMenuStillHoldingASpriteBankCannotResume) {
  MemoriaJogo m = menu_image(16);
  plant_bank(m);
  const auto r = cf::resume_game(m, frame_input());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), unported("MenuInit resume bank handle", 0x4683AE));
}

TEST(ReturnToGame, WithHostInputTheFlipStepIsTheStartPhasesOnly) {
  // Phase 1 steps the counter from 4 to 3, phase 2 does not. Without an attached runtime the step
  // runs as well, as the first resume test shows.
  for (const auto& [phase, after] : std::vector<std::pair<u32, u32>>{{1, 3}, {2, 4}}) {
    MemoriaJogo m = menu_image(16);
    in::attach_runtime(m, phase);
    fx::put8(m, ov_core::memory_map::kFlipCounter, 4);
    fx::put32(m, ov_core::memory_map::kFrameCounter, 2);
    ASSERT_TRUE(cf::menu_init_in_game(m, frame_input()));
    EXPECT_EQ(fx::get8(m, ov_core::memory_map::kFlipCounter), after) << phase;
  }
}

}  // namespace

}  // namespace return_to_game_test
