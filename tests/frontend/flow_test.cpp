// The front end's screens that read files (briefings, save slots, credits),
// the requests its input gives the host, and the campaign's transitions.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "data/text.hpp"
#include "frontend/bounded_strings.hpp"
#include "frontend/briefing_text.hpp"
#include "frontend/credits.hpp"
#include "frontend/host_files.hpp"
#include "frontend/host_requests.hpp"
#include "frontend/menus.hpp"
#include "frontend/save_names.hpp"
#include "mission/campaign_flow.hpp"
#include "mission/mission_entry.hpp"
#include "objectives/mission_end.hpp"
#include "state/game_modes.hpp"
#include "state/memory_map.hpp"
#include "support/main_menu.hpp"
#include "testkit/front_end_cd.hpp"
#include "testkit/legacy_files.hpp"
#include "testkit/stage_tick.hpp"
#include "testkit/synthetic_cd.hpp"
#include "units/unit_step.hpp"

namespace flow_test {

namespace {

// A file source with no file, for the screens that open none.
ov_core::host_files::NoFiles no_files;

using ov_core::Bytes;
using ov_core::ByteView;
using ov_core::EngineError;
using ov_core::Result;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
namespace mm = ov_core::memory_map;
namespace menus = ov_core::menus;
namespace cf = ov_core::campaign_flow;
namespace hr = ov_core::host_requests;
using Request = hr::Request;

// Names the fixtures build for briefings and movies start with this. Lookups in MapFiles compare
// whole names, so a test finds its file only if the image's own data path is the same text.
constexpr const char* kPrefix = "C:\\OSTVAR";

Bytes bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }
std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// A file source over named files, which counts what it is asked.
class MapFiles final : public ov_core::host_files::Files {
 public:
  // Keyed by the full name exactly as the code under test asks for it. Folder, case and
  // backslashes must all match, or the file counts as missing.
  std::map<std::string, Bytes> files;
  // Names in the order asked, written down before the lookup, so a file that turned out to be
  // missing is listed too.
  std::vector<std::string> opened;
  std::size_t extra = 0;  // bytes a read returns beyond what was asked

  // Two kinds of failure are kept apart here: a mode other than "rb" is an error, while a name
  // that is not in the map is a successful call that answers false. Tests of missing files rely on
  // the second.
  Result<bool> open(ByteView name, ByteView mode) override {
    if (text(Bytes(mode.begin(), mode.end())) != "rb") return ov_core::unported("shell host file mode", 0x458420);
    const std::string n(name.begin(), name.end());
    opened.push_back(n);
    const auto f = files.find(n);
    if (f == files.end()) {
      open_ = nullptr;
      return false;
    }
    // The pointer goes into the map itself. std::map does not move its elements when others are
    // added, so adding files is fine while one is open; erasing the open one is not.
    open_ = &f->second;
    at_ = 0;
    return true;
  }
  // Reads go on from where the last one stopped and are cut at the end of the file, so a short or
  // empty result marks the end. With extra at 1, a read of 4 returns 5 bytes if the file still has
  // 5 left. A read with nothing open gives no bytes and no error.
  Result<Bytes> read(u32 n) override {
    if (open_ == nullptr) return Bytes{};
    const std::size_t take = std::min<std::size_t>(n + extra, open_->size() - at_);
    Bytes out(open_->begin() + static_cast<std::ptrdiff_t>(at_),
              open_->begin() + static_cast<std::ptrdiff_t>(at_ + take));
    at_ += take;
    return out;
  }
  void close() override { open_ = nullptr; }

 private:
  const Bytes* open_ = nullptr;
  std::size_t at_ = 0;
};

const ov_test::SyntheticCd& cd() {
  static const ov_test::SyntheticCd c = [] {
    ov_test::SyntheticCd out = ov_test::synthetic_cd();
    ov_test::PeImage pe = ov_test::synthetic_executable();
    // The strings have to be planted before build() turns the image into the bytes of out.exe. The
    // lambda runs once, at the first call, and the tests that use this disc share the result.
    ov_test::plant_front_end_strings(pe);
    out.exe = pe.build();
    return out;
  }();
  return c;
}

MemoriaJogo menu_image() {
  // Booting happens once for the whole run. Each caller gets its own clone, so what one test
  // writes into the image cannot reach another.
  static const MemoriaJogo booted = ov_test::boot_main_menu_or_fail(cd());
  return booted.clone();
}

std::string briefing_path(u8 mission) {
  char name[32];
  // Two digits at least: mission 1 gives \World\monde01.TXT after the prefix. The longest result,
  // with a three-digit u8, is 19 characters and a NUL, well within the 32 bytes.
  std::snprintf(name, sizeof name, "\\World\\monde%02u.TXT", static_cast<unsigned>(mission));
  return std::string(kPrefix) + name;
}

std::string lines(int n) {
  std::string s;
  // Each line ends in a newline, the last one too, so n is both the number of newlines and the
  // number of lines expected back.
  for (int i = 0; i < n; ++i) s += "linha " + std::to_string(i) + "\n";
  return s;
}

MapFiles cd_files() {
  MapFiles f;
  f.files[briefing_path(1)] = ov_test::briefing_text(1);
  f.files[briefing_path(2)] = ov_test::briefing_text(2);
  // The number is the version written in the save: the slot at 51 carries the name given here,
  // while the one at 50 is expected to get a generated name. Slots 3 to 10 have no file.
  f.files[ov_test::save_file_name(1)] = ov_test::save_slot_file(51, "Fortaleza do norte");
  f.files[ov_test::save_file_name(2)] = ov_test::save_slot_file(50, "Sem nome proprio");
  f.files[std::string(kPrefix) + ov_test::kCreditsFolder + ov_test::kCreditsName] = ov_test::credits_movie();
  return f;
}

std::string line_text(const MemoriaJogo& m, u32 i) {
  // The line table holds addresses of 4 bytes each, not text, so line i takes two reads: its
  // address at 4 * i, then the string found there.
  const u32 at = *m.u32(mm::kBriefingLines + 4 * i);
  return text(*ov_core::bounded_strings::read(m, at, 256));
}

// Slots count from 0 here but from 1 in the file names: item 0 belongs to save_file_name(1).
std::string item_text(const MemoriaJogo& m, u32 slot) { return text(*ov_core::save_names::item(m, slot)); }

// One frame of input at a position with the button clicked.
void click(MemoriaJogo& m, u16 x, u16 y) {
  // A failed ASSERT in a helper leaves the helper alone; the calling test goes on with whatever
  // was written so far.
  ASSERT_TRUE(m.set_u16(mm::kMouseX, x));
  ASSERT_TRUE(m.set_u16(mm::kMouseY, y));
  ASSERT_TRUE(m.set_u8(mm::kLeftDown, 1));
  // Down and released are set together, which the screens take as a finished click. A test that
  // needs the button held has to clear the released flag afterwards.
  ASSERT_TRUE(m.set_u8(mm::kLeftReleased, 1));
}

ov_core::menu_input::Keys enter() {
  ov_core::menu_input::Keys k;
  k.enter = true;
  return k;
}

}  // namespace

// --- Briefing text ---------------------------------------------------------------------------------

TEST(BriefingText, CutsTheTextIntoPagesOfEighteenLines) {
  struct Case {
    int lines;
    // Lines rounded up to whole pages of 18: 20 lines need 2 pages, so the last line is 36, and a
    // single line still takes a page of 18.
    u16 last;
    u16 pages;
  };
  for (const Case c : {Case{18, 18, 1}, Case{20, 36, 2}, Case{1, 18, 1}}) {
    SCOPED_TRACE(c.lines);
    MemoriaJogo m = menu_image();
    // A first line left over from an earlier briefing. Without it the check for 0 below could pass
    // on an image where load never reset the page.
    ASSERT_TRUE(m.set_u16(mm::kBriefingFirstLine, 36));
    MapFiles f;
    f.files[briefing_path(4)] = bytes(lines(c.lines));
    const auto pages = ov_core::briefing_text::load(m, 4, f);
    ASSERT_TRUE(pages) << pages.error().display();
    EXPECT_EQ(*pages, c.pages);
    EXPECT_EQ(*m.u16(mm::kBriefingLastLine), c.last);
    EXPECT_EQ(*m.u16(mm::kBriefingFirstLine), 0);
    EXPECT_EQ(*m.u8(mm::kBriefingRedraw), 1);
    EXPECT_EQ(line_text(m, 0), "linha 0");
    EXPECT_EQ(line_text(m, static_cast<u32>(c.lines - 1)), "linha " + std::to_string(c.lines - 1));
    // With 18 lines nothing is padded and the check is skipped. With 20 lines the entry looked at
    // is number 36, and it must point at the shared empty line and not at stale text.
    if (c.last > c.lines) {
      EXPECT_EQ(*m.u32(mm::kBriefingLines + 4u * c.last), mm::kEmptyLine);
    }
  }
}

TEST(BriefingText, CarriageReturnsAreDroppedAndTheDataFolderComesFirst) {
  MemoriaJogo m = menu_image();
  MapFiles f = cd_files();
  ASSERT_TRUE(ov_core::briefing_text::load(m, 1, f));
  // The comparison is exact, so a carriage return left at the end of the line would make it fail.
  EXPECT_EQ(line_text(m, 0), "MISSAO 01");
  EXPECT_EQ(line_text(m, 1), "Objetivo 1 da missao 1");
  // One load asks for the same name twice and for no other, so a change in how often the file is
  // opened shows up here.
  EXPECT_EQ(f.opened, (std::vector<std::string>{briefing_path(1), briefing_path(1)}));
  // Not under the data path prefix: the install directory's file is read.
  ASSERT_TRUE(m.write(mm::kInstallDirectory, bytes(std::string("D:\\JOGO") + '\0')));
  MapFiles other;
  other.files["D:\\JOGO\\World\\monde03.TXT"] = bytes("de outro lugar\n");
  ASSERT_TRUE(ov_core::briefing_text::load(m, 3, other));
  EXPECT_EQ(line_text(m, 0), "de outro lugar");
}

TEST(BriefingText, AMissingFileLeavesTheLinesAsTheyWere) {
  MemoriaJogo m = menu_image();
  MapFiles f = cd_files();
  ASSERT_TRUE(ov_core::briefing_text::load(m, 1, f));
  // Taken after a good load, so that the later comparison is with the numbers of a real briefing
  // and not with those of a fresh image.
  const u16 last = *m.u16(mm::kBriefingLastLine);
  MapFiles none;
  const auto pages = ov_core::briefing_text::load(m, 9, none);
  ASSERT_TRUE(pages);
  // A missing briefing is a success with 0 pages, not an error. Callers that need to know whether
  // text was loaded have to look at the count.
  EXPECT_EQ(*pages, 0);
  EXPECT_EQ(*m.u16(mm::kBriefingLastLine), last);
}

TEST(BriefingText, TextsTheLineTableCannotHoldAreRefused) {
  struct Case {
    int lines;
    // The line count rounded up to whole pages, which the error carries: 487 becomes 28 * 18 =
    // 504, while 900 is already 50 full pages and stays 900.
    u32 padded;  // 0: it fits
  };
  // 486 lines fill 27 pages; 487 would need a 28th page, past the 500 entries.
  for (const Case c : {Case{486, 0}, Case{487, 504}, Case{900, 900}}) {
    SCOPED_TRACE(c.lines);
    MemoriaJogo m = menu_image();
    MapFiles f;
    // Bare newlines are enough, since an empty line takes an entry in the table just as a full one
    // does.
    f.files[briefing_path(2)] = bytes(std::string(static_cast<std::size_t>(c.lines), '\n'));
    // Entry 499 is the last of the 500. Comparing it after the refusal shows that the text was
    // turned away before the end of the table was filled.
    const Bytes table_end = *m.read_copy(mm::kBriefingLines + 4 * 499, 4);
    const auto pages = ov_core::briefing_text::load(m, 2, f);
    if (c.padded == 0) {
      ASSERT_TRUE(pages) << pages.error().display();
      EXPECT_EQ(*pages, 27);
    } else {
      ASSERT_FALSE(pages);
      EXPECT_EQ(pages.error(), EngineError::invalid_input("briefing text longer than 500 lines", c.padded));
      EXPECT_EQ(*m.read_copy(mm::kBriefingLines + 4 * 499, 4), table_end);
    }
  }
}

TEST(BriefingText, RefusesAShortTemplateAndAnOversizedRead) {
  MemoriaJogo m = menu_image();
  MapFiles f = cd_files();
  f.extra = 1;
  // The file has to be longer than the read asks for. Otherwise the cut at the end of the file in
  // MapFiles::read would swallow the extra byte and the result would not be oversized.
  f.files[briefing_path(2)] = Bytes(16001, 'a');
  const auto oversized = ov_core::briefing_text::load(m, 2, f);
  ASSERT_FALSE(oversized);
  EXPECT_EQ(oversized.error(), EngineError::unported_callee("ObjectifLoadText oversized FileRead result", 0x47C5E4));
  // The text \World\m.T has 10 characters, the number the error reports. The closing NUL is not
  // counted.
  ASSERT_TRUE(m.write(mm::kBriefingTemplate, bytes(std::string("\\World\\m.T") + '\0')));
  const auto short_template = ov_core::briefing_text::load(m, 2, f);
  ASSERT_FALSE(short_template);
  EXPECT_EQ(short_template.error(), EngineError::invalid_input("briefing file name template too short", 10));
}

// --- Save-slot names --------------------------------------------------------------------------------

TEST(SaveNames, EachSlotGetsItsOwnNameAGeneratedOneOrTheMissingText) {
  MemoriaJogo m = menu_image();
  MapFiles f = cd_files();
  // The byte 0x33 is 51, the version that carries a name. The header is therefore complete and
  // accepted, and it is the read of the name that comes back short.
  f.files[ov_test::save_file_name(4)] = bytes("SAV\x33");  // named, but the name is not there
  // Text put in the item of the fourth slot, 96 bytes into the table, so that the scan leaving it
  // alone can be told from the scan writing an empty name.
  ASSERT_TRUE(m.write(mm::kSaveSlotTexts + 32 * 3, bytes(std::string("antes") + '\0')));
  ASSERT_TRUE(ov_core::save_names::scan(m, f));
  // The expected text is looked up in the image as message 114, so the test does not depend on its
  // wording.
  const std::string missing = text(*ov_core::bounded_strings::read(m, *ov_core::text::get(m, 114), 256));
  EXPECT_EQ(item_text(m, 0), "Fortaleza do norte");
  EXPECT_EQ(item_text(m, 1), "Sauvegarde 2") << "version 50 has no name of its own";
  EXPECT_EQ(item_text(m, 2), missing);
  EXPECT_EQ(item_text(m, 3), "antes") << "a name read short writes nothing";
  EXPECT_EQ(item_text(m, 9), missing);
  // The scan asks for the slots in order, from file 1 to file 10, and goes on past the ones that
  // are missing.
  for (u32 k = 0; k < 10; ++k) EXPECT_EQ(f.opened[k], ov_test::save_file_name(k + 1));
}

TEST(SaveNames, RefusesShortHeadersOversizedReadsAndTextsTooLongForTheirItem) {
  {
    MemoriaJogo m = menu_image();
    MapFiles f;
    // Three bytes, one fewer than the four-byte header accepted for the fourth slot in the test
    // above. A file that exists but is cut short is an error, unlike a missing one.
    f.files[ov_test::save_file_name(1)] = bytes("SAV");
    const auto r = ov_core::save_names::scan(m, f);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), EngineError::unported_callee("GameSaveScanNames short header read", 0x46BBF6));
  }
  {
    MemoriaJogo m = menu_image();
    MapFiles f = cd_files();
    // The header read returns a byte too many as well, yet the error expected is that of the name
    // read, so a long header result alone does not stop the scan.
    f.extra = 1;
    const auto r = ov_core::save_names::scan(m, f);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), EngineError::unported_callee("GameSaveScanNames oversized name read", 0x46BB6D));
  }
  {
    // Message 114 of 40 characters would run into the next slot's item.
    MemoriaJogo m = menu_image();
    ASSERT_TRUE(m.write(*ov_core::text::get(m, 114), bytes(std::string(40, 'x') + '\0')));
    // An item is 32 bytes, so 31 characters and a NUL. The 41 bytes of this message would spill 9
    // bytes into the second item, which is why that item is copied first and compared after the
    // refusal.
    const Bytes next_item = *m.read_copy(mm::kSaveSlotTexts + 32, 32);
    MapFiles none;
    const auto r = ov_core::save_names::scan(m, none);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), EngineError::invalid_input("save slot text over 31 bytes", 40));
    EXPECT_EQ(*m.read_copy(mm::kSaveSlotTexts + 32, 32), next_item);
  }
}

// --- Credits ------------------------------------------------------------------------------------------

TEST(Credits, TheMovieRunsFrameByFrameUntilItsLastFrame) {
  MemoriaJogo m = menu_image();
  MapFiles f = cd_files();
  const auto opened = cf::menu_init(m, *m.u8(mm::kLocalPlayer), ov_core::game_mode::kCredits, f);
  ASSERT_TRUE(opened) << opened.error().display();
  // The result has two layers: the line above checks that there was no error, and this one that
  // the screen really opened.
  EXPECT_TRUE(*opened);
  EXPECT_EQ(*m.u8(mm::kGameMode), ov_core::game_mode::kCredits);
  EXPECT_EQ(*m.u32(mm::kCreditsHandle), mm::kFlcHeaderRegion);
  using Frame = ov_core::credits::Frame;
  // Speed 70: 139 more is one frame.
  EXPECT_EQ(*ov_core::credits::frame(m, 139),
            (Frame{Frame::Kind::Running, 1, 4, ov_test::kCreditsMovieWidth, ov_test::kCreditsMovieHeight}));
  EXPECT_EQ(*ov_core::credits::frame(m, 140),
            (Frame{Frame::Kind::Running, 3, 4, ov_test::kCreditsMovieWidth, ov_test::kCreditsMovieHeight}));
  // Another 70 reaches frame 4 of 4. The finished frame carries 0 for width and height, so a
  // caller must look at the kind before it uses the size.
  EXPECT_EQ(*ov_core::credits::frame(m, 70), (Frame{Frame::Kind::Finished, 4, 4, 0, 0}));
  // Back to the main menu closes the movie.
  ASSERT_TRUE(*cf::menu_init(m, *m.u8(mm::kLocalPlayer), ov_core::game_mode::kMainMenu, f));
  EXPECT_EQ(*m.u32(mm::kCreditsHandle), 0u);
}

TEST(Credits, WithoutTheMovieFileTheScreenRunsWithoutIt) {
  MemoriaJogo m = menu_image();
  MapFiles none;
  ASSERT_TRUE(*cf::menu_init(m, *m.u8(mm::kLocalPlayer), ov_core::game_mode::kCredits, none));
  // The handle stays 0 and the screen opens all the same. From then on a frame is the default
  // Frame, however much time is passed in.
  EXPECT_EQ(*m.u32(mm::kCreditsHandle), 0u);
  EXPECT_EQ(*ov_core::credits::frame(m, 1000), ov_core::credits::Frame{});
  // The mode is checked even with no movie open: the same image that gave an empty frame in
  // credits mode gives an error in mode 2.
  ASSERT_TRUE(m.set_u8(mm::kGameMode, 2));
  EXPECT_EQ(ov_core::credits::frame(m, 1).error(), EngineError::unported_callee("AffCredits outside mode10", 0x417ED0));
}

// --- Host requests -------------------------------------------------------------------------------------

TEST(HostRequests, ScreenChangesMapToRequests) {
  const MemoriaJogo m = menu_image();
  struct Case {
    u8 mode;
    u8 kind;
    u8 value;
  };
  // Kinds are written as plain numbers, so renumbering the Request constants fails here. Kinds 1
  // and 6 carry the mode asked for; 5, 8, 9 and 10 carry 0.
  const Case cases[] = {{2, 1, 2},  {3, 1, 3},   {16, 1, 16}, {17, 1, 17}, {23, 1, 23}, {4, 9, 0},
                        {10, 8, 0}, {12, 6, 12}, {13, 6, 13}, {14, 6, 14}, {18, 5, 0},  {21, 10, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    const auto r = hr::request(m, c.mode);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->kind, c.kind);
    EXPECT_EQ(r->mode, c.value);
  }
  const auto intro = hr::request(m, 1);
  // The path handed to the host is the full one, data path prefix included; folder_file is what
  // later takes the prefix off.
  EXPECT_EQ(text(intro->path), std::string(kPrefix) + ov_test::kIntroductionMovie);
  // A mode with no request is an error and not a kNothing request, so a new screen cannot go
  // unnoticed.
  const auto unmapped = hr::request(m, 5);
  ASSERT_FALSE(unmapped);
  EXPECT_EQ(unmapped.error().display(),
            EngineError::unported_callee("unported shell request mode5", 0x4682BB).display());
}

TEST(HostRequests, ResultAndCampaignEndScreensAskForTheirMovies) {
  MemoriaJogo m = menu_image();
  ASSERT_TRUE(m.set_u8(mm::kGameMode, ov_core::game_mode::kFinalBriefing));
  // No key and no click: this screen asks for its movie at once, while the result screen below
  // waits for the player.
  auto r = cf::input(m, {});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->kind, Request::kCampaignEndMovie);
  EXPECT_EQ(text(r->path), std::string(kPrefix) + ov_test::kCampaignEndMovie);
  ASSERT_TRUE(m.set_u8(mm::kGameMode, ov_core::game_mode::kStageResult));
  ASSERT_TRUE(m.set_u8(mm::kWinFlag, 0));
  r = cf::input(m, enter());
  EXPECT_EQ(r->kind, Request::kDefeatMovie);
  EXPECT_EQ(text(r->path), std::string(kPrefix) + ov_test::kDefeatMovie);
  ASSERT_TRUE(m.set_u8(mm::kWinFlag, 1));
  // After a victory the screen waits. Enter and a click each end it, and the position of the
  // click, here 10, 10, is on no particular button.
  EXPECT_EQ(cf::input(m, {})->kind, Request::kNothing);
  EXPECT_EQ(cf::input(m, enter())->kind, Request::kVictoryDone);
  click(m, 10, 10);
  EXPECT_EQ(cf::input(m, {})->kind, Request::kVictoryDone);
}

TEST(HostRequests, APausedGameGoesBackAndTheSlotListsNameTheirFiles) {
  MemoriaJogo m = menu_image();
  MapFiles f = cd_files();
  ASSERT_TRUE(*cf::menu_init(m, *m.u8(mm::kLocalPlayer), ov_core::game_mode::kPauseMenu, f));
  ASSERT_TRUE(m.set_u16(mm::kMenuHighlight, 5));
  // Cleared first, because the point of the check is that Enter on the last item sets it. It is
  // cleared again before Escape, which must leave it at 0.
  ASSERT_TRUE(m.set_u8(mm::kEventPending, 0));
  EXPECT_EQ(cf::input(m, enter())->kind, Request::kBackToGame);
  EXPECT_EQ(*m.u8(mm::kEventPending), 1) << "the last item has the next frame drawn";
  ASSERT_TRUE(m.set_u8(mm::kEventPending, 0));
  ov_core::menu_input::Keys escape;
  escape.escape = true;
  EXPECT_EQ(cf::input(m, escape)->kind, Request::kBackToGame);
  EXPECT_EQ(*m.u8(mm::kEventPending), 0);
  // The first item: the save list, its slots named.
  ASSERT_TRUE(m.set_u16(mm::kMenuHighlight, 0));
  // Input opens no screen itself. The request names the mode of the list, and the test plays the
  // host by passing that mode to menu_init.
  const auto save = cf::input(m, enter());
  EXPECT_EQ(save->kind, Request::kOpenSlotList);
  ASSERT_TRUE(*cf::menu_init(m, *m.u8(mm::kLocalPlayer), save->mode, f));
  EXPECT_EQ(*m.u16(mm::kMenuItemCount), 10);
  // The menu's items are addresses of 4 bytes, so the second one must point at the second slot
  // text, 32 bytes into the table that the scan fills.
  EXPECT_EQ(*m.u32(mm::kMenuItems + 4), mm::kSaveSlotTexts + 32);
  EXPECT_EQ(*m.u8(mm::kZoneLast), 10);
  EXPECT_EQ(item_text(m, 0), "Fortaleza do norte");
  // The height 286 + 25 falls in the second row of the list, hence slot 1 below and the file name
  // numbered 2.
  click(m, 400, 286 + 25);
  const auto chosen = cf::input(m, {});
  ASSERT_TRUE(chosen) << chosen.error().display();
  EXPECT_EQ(chosen->kind, Request::kSlot);
  EXPECT_EQ(chosen->slot, 1);
  EXPECT_EQ(chosen->list, 0);
  EXPECT_EQ(text(chosen->path), ov_test::save_file_name(2));
  EXPECT_EQ(*m.u8(mm::kDoubleClick), 0);
}

TEST(HostRequests, ASlotPastTheFileNameTableIsRefused) {
  MemoriaJogo m = menu_image();
  MapFiles f = cd_files();
  for (const u8 list :
       {ov_core::game_mode::kPauseLoadList, ov_core::game_mode::kLoadList, ov_core::game_mode::kSaveList}) {
    SCOPED_TRACE(list);
    ASSERT_TRUE(*cf::menu_init(m, *m.u8(mm::kLocalPlayer), list, f));
    // The last of the ten slots, taken first to show where the limit lies: highlight 9 still gives
    // file 10, and 10 is the first one refused.
    ASSERT_TRUE(m.set_u16(mm::kMenuHighlight, 9));
    const auto last = cf::input(m, enter());
    ASSERT_TRUE(last) << last.error().display();
    EXPECT_EQ(last->slot, 9);
    EXPECT_EQ(text(last->path), ov_test::save_file_name(10));
    // A highlight from a loaded image can name any slot: the words after
    // the table are not file names.
    for (const u16 highlight : {u16{10}, u16{11}, u16{255}}) {
      ASSERT_TRUE(m.set_u16(mm::kMenuHighlight, highlight));
      const auto past = cf::input(m, enter());
      ASSERT_FALSE(past);
      // The error carries the highlight itself, so each of the three values has to come back
      // unchanged: nothing clamps it to the last slot.
      EXPECT_EQ(past.error(), EngineError::invalid_input("save slot past the table of slot file names", highlight));
    }
  }
}

TEST(HostRequests, AFailedInputLeavesTheImageAsItWas) {
  MemoriaJogo m = menu_image();
  ASSERT_TRUE(m.set_u8(mm::kGameMode, 5));
  const auto r = cf::input(m, enter());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), EngineError::unported_callee("shell screen is outside prepared UI modes", 0x4682BB));
  // Mode 20 has an error of its own, apart from the general refusal that mode 5 gets just above,
  // so the two must not be merged.
  ASSERT_TRUE(m.set_u8(mm::kGameMode, 20));
  EXPECT_EQ(
      cf::input(m, {}).error(),
      EngineError::unported_callee("CalculGame mode 20 is unreachable in the intact binary, see handover", 0x42CD5F));
}

TEST(HostRequests, TheFilesARequestNamesStayInTheirFolder) {
  const Bytes prefix = bytes(kPrefix);
  // Movie requests hold a full path, so the tail is put after the prefix. folder_file has to take
  // off both the prefix and the backslash to get INTRO.FLC.
  auto movie = [&](u8 kind, const std::string& tail) {
    Request r;
    r.kind = kind;
    r.path = bytes(std::string(kPrefix) + tail);
    return hr::folder_file(r, prefix);
  };
  // Slot requests hold a bare file name with no prefix, and the name has to come back as it is.
  auto slot = [&](u8 kind, const std::string& name) {
    Request r;
    r.kind = kind;
    r.path = bytes(name);
    return hr::folder_file(r, prefix);
  };
  EXPECT_EQ(*movie(Request::kIntroduction, "\\INTRO.FLC"), "INTRO.FLC");
  EXPECT_EQ(*slot(Request::kSlot, "JOGO01.SAV"), "JOGO01.SAV");
  struct Case {
    u8 kind;
    std::string name;
    const char* refusal;
  };
  const char* intro = "introduction movie request names no plain file of the data folder";
  const char* defeat = "defeat movie request names no plain file of the data folder";
  const char* end = "campaign end movie request names no plain file of the data folder";
  const char* save = "save slot request names no plain file of the save folder";
  const char* resume = "save-slot resume request names no plain file of the save folder";
  // The refused names cover parent folders, both kinds of slash, a drive letter and the empty
  // name. For the movie with an empty tail the path is the prefix alone, with no file after it.
  // Each kind has its own wording, which tells the host which request failed.
  const Case cases[] = {
      {Request::kIntroduction, "\\..\\x.flc", intro},
      {Request::kDefeatMovie, "\\a/b.flc", defeat},
      {Request::kCampaignEndMovie, "\\..", end},
      {Request::kIntroduction, "", intro},
      {Request::kSlot, "..", save},
      {Request::kSlot, "../JOGO01.SAV", save},
      {Request::kSlot, "SAVE\\JOGO01.SAV", save},
      {Request::kSlotResume, "/etc/passwd", resume},
      {Request::kSlotResume, "C:JOGO.SAV", resume},
      {Request::kSlot, "", save},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The kind decides how the path is built: a slot name passed through movie() would gain the
    // prefix and no longer test the rule for slots.
    const auto r =
        c.kind == Request::kSlot || c.kind == Request::kSlotResume ? slot(c.kind, c.name) : movie(c.kind, c.name);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().display().find(c.refusal), std::string::npos) << r.error().display();
  }
  // A movie path that does not start with the data path prefix.
  Request elsewhere;
  elsewhere.kind = Request::kDefeatMovie;
  elsewhere.path = bytes("D:\\OUTRO\\DERROTA.FLC");
  // DERROTA.FLC is a plain file name, so the folder is what gets this one refused.
  EXPECT_FALSE(hr::folder_file(elsewhere, prefix));
}

// --- MenuInit and the campaign -----------------------------------------------------------------------

TEST(CampaignFlow, ANewCampaignOpensTheFirstBriefingAndItsStartAsksForTheMission) {
  MemoriaJogo m = menu_image();
  MapFiles f = cd_files();
  // A victory left from an earlier game, so that the check for 0 shows the reset clearing it.
  ASSERT_TRUE(m.set_u8(mm::kWinFlag, 1));
  const auto reset = cf::reset_campaign(m, 0, ov_core::game_mode::kBriefing, f);
  ASSERT_TRUE(reset) << reset.error().display();
  EXPECT_TRUE(*reset);
  EXPECT_EQ(*m.u8(mm::kGameMode), ov_core::game_mode::kBriefing);
  EXPECT_EQ(*m.u8(mm::kMissionNumber), 1);
  EXPECT_EQ(*m.u8(mm::kWinFlag), 0);
  EXPECT_EQ(*m.u8(mm::kEventPending), 1);
  EXPECT_EQ(line_text(m, 0), "MISSAO 01");
  // Its eighteen rows are spaced apart and all end inside the window.
  const u16 spacing = *m.u16(mm::kBriefingLineHeight);
  EXPECT_GT(spacing, 0);
  // Eighteen rows have 17 gaps. A spacing of 16 puts the last row at 212 + 272 = 484 and passes;
  // 17 would put it at 501 and fail.
  EXPECT_LT(212 + 17 * spacing, 486);
  EXPECT_EQ(*m.u16(mm::kZoneLast), 8);
  // The image holds the address of the records, so it is read first. 20 * 2 then steps over two
  // records of 20 bytes.
  const u32 records = *m.u32(mm::kPlayerRecordsCurrent);
  EXPECT_EQ(*m.u8(records + 20 * 2), 2);
  EXPECT_EQ(*m.u8(records + 20 * 2 + 1), 2);
  // A page down while the button is held on the arrow, at a tenth frame.
  ASSERT_TRUE(m.set_u32(mm::kFrameCounter, 20));
  click(m, 310, 170);
  ASSERT_TRUE(m.set_u8(mm::kLeftReleased, 0));
  EXPECT_EQ(cf::input(m, {})->kind, Request::kNothing);
  EXPECT_EQ(*m.u16(mm::kBriefingFirstLine), 18);
  // The research branch of the third zone is branch 1.
  click(m, 650, 500);
  // The choice is kept in the image, and the host gets no request for it.
  EXPECT_EQ(cf::input(m, {})->kind, Request::kNothing);
  EXPECT_EQ(*m.u8(mm::kResearch + 16 * 0 + 4), 1);
  // Start.
  click(m, 300, 520);
  EXPECT_EQ(cf::input(m, {})->kind, Request::kStartMission);
  // Asking for the mission also leaves the briefing: the mode is already 0 when the host gets the
  // request.
  EXPECT_EQ(*m.u8(mm::kGameMode), 0);
}

TEST(CampaignFlow, AResetForAPlayerNotAtTheMachineDoesNothing) {
  MemoriaJogo m = menu_image();
  MapFiles f = cd_files();
  const MemoriaJogo before = m.clone();
  const auto reset = cf::reset_campaign(m, 2, ov_core::game_mode::kBriefing, f);
  ASSERT_TRUE(reset);
  // Success with false means that nothing was done. Mode, mission number and pending event stay as
  // they were, and no file was asked for.
  EXPECT_FALSE(*reset);
  EXPECT_EQ(*m.read_copy(mm::kMissionNumber, 1), *before.read_copy(mm::kMissionNumber, 1));
  EXPECT_EQ(*m.u8(mm::kGameMode), ov_core::game_mode::kMainMenu);
  EXPECT_EQ(*m.u8(mm::kEventPending), *before.u8(mm::kEventPending));
  EXPECT_TRUE(f.opened.empty());
  // The load list opens for player 0 whoever asks.
  const auto load = cf::reset_campaign(m, 2, ov_core::game_mode::kLoadList, f);
  ASSERT_TRUE(load) << load.error().display();
  EXPECT_TRUE(*load);
  EXPECT_EQ(*m.u8(mm::kGameMode), ov_core::game_mode::kLoadList);
  // Player 0 is accepted in the test above, so what is refused here is the target: 5 is neither a
  // briefing nor the load list.
  const auto other = cf::reset_campaign(m, 0, 5, f);
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error(), EngineError::unported_callee("MenuNewSelect campaign target", 0x42C3E4));
}

TEST(CampaignFlow, AfterAVictoryTheNextBriefingOrTheCampaignEnd) {
  for (const bool further : {true, false}) {
    SCOPED_TRACE(further);
    MemoriaJogo m = menu_image();
    MapFiles f = cd_files();
    ASSERT_TRUE(m.set_u8(mm::kMissionNumber, 1));
    ASSERT_TRUE(m.set_u8(mm::kGameMode, ov_core::game_mode::kStageResult));
    ASSERT_TRUE(m.set_u8(mm::kWinFlag, 1));
    // The lambda gives the answer to whether the campaign goes on. The mission number goes from 1
    // to 2 with either answer; false then leads to the final briefing and makes next() return
    // false as well.
    const auto next = cf::next(
        m, [&](const std::string&) { return further; }, f);
    ASSERT_TRUE(next) << next.error().display();
    EXPECT_EQ(*next, further);
    EXPECT_EQ(*m.u8(mm::kMissionNumber), 2);
    EXPECT_EQ(*m.u8(mm::kGameMode), further ? ov_core::game_mode::kBriefing : ov_core::game_mode::kFinalBriefing);
    if (further) {
      EXPECT_EQ(line_text(m, 0), "MISSAO 02");
    }
  }
}

TEST(CampaignFlow, TheBriefingFromThePauseMenuGoesBackToIt) {
  MemoriaJogo m = menu_image();
  MapFiles f = cd_files();
  ASSERT_TRUE(m.set_u8(mm::kMissionNumber, 1));
  ASSERT_TRUE(m.set_u8(mm::kGameMode, ov_core::game_mode::kPauseMenu));
  ASSERT_TRUE(*cf::menu_init(m, *m.u8(mm::kLocalPlayer), ov_core::game_mode::kMenuBriefing, f));
  click(m, 300, 520);  // start does not start here: it goes back
  // The same point gives kStartMission on the briefing of a new campaign. Opened from the pause
  // menu, the screen asks for that menu instead, and so does Enter.
  const auto back = cf::input(m, {});
  EXPECT_EQ(back->kind, Request::kOpenScreen);
  EXPECT_EQ(back->mode, ov_core::game_mode::kPauseMenu);
  EXPECT_EQ(cf::input(m, enter())->mode, ov_core::game_mode::kPauseMenu);
}

TEST(CampaignFlow, ScreensNoPartServesAreStillRefusedAndNoFilesOpensNone) {
  MemoriaJogo m = menu_image();
  MapFiles f = cd_files();
  for (const u8 mode : {u8{19}, u8{24}, u8{5}}) {
    const auto r = cf::menu_init(m, *m.u8(mm::kLocalPlayer), mode, f);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), EngineError::unported_callee("MenuInit unported target mode", 0x4682BB));
  }
  // A source that opens nothing is an error here, unlike a MapFiles with a missing file, where
  // open answers false and the slot gets the text for a missing save.
  const auto none = cf::menu_init(m, *m.u8(mm::kLocalPlayer), ov_core::game_mode::kLoadList, no_files);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), EngineError::unported_callee("MenuInit target opens no file", 0x458420));
}

TEST(CampaignFlow, TheIntroductionComesBackToTheMainMenu) {
  MemoriaJogo m = menu_image();
  const auto shown = cf::introduction(m, *m.u8(mm::kLocalPlayer), true);
  ASSERT_TRUE(shown) << shown.error().display();
  EXPECT_TRUE(*shown);
  EXPECT_EQ(*m.u8(mm::kGameMode), ov_core::game_mode::kMainMenu);
  // The same call is refused once another screen is open, so a host that reports the introduction
  // late gets an error and the screen is not replaced.
  ASSERT_TRUE(m.set_u8(mm::kGameMode, ov_core::game_mode::kCampaignMenu));
  EXPECT_EQ(cf::introduction(m, *m.u8(mm::kLocalPlayer), false).error(),
            EngineError::unported_callee("Introduction request outside the main menu", 0x4682BB));
}

TEST(FrontEndCd, ItsFirstStageIsWonAndItsSecondLostAtOnce) {
  const ov_test::SyntheticCd cd = ov_test::synthetic_cd();
  struct Case {
    const char* name;
    Bytes stage;
    // Needed beside the win flag, which is 0 both for a lost mission and for one still running:
    // the first and last rows differ only in this number.
    u32 decided;
    u8 won;
  };
  // The first two rows use the same stage name with different bytes, so the victory comes from the
  // content of the stage and not from its name.
  const Case cases[] = {
      {"MONDE01.ETA", ov_test::synthetic_stage().bytes(), 0, 0},
      {"MONDE01.ETA", ov_test::won_stage().bytes(), 1, 1},
      {"MONDE02.ETA", ov_test::lost_stage().bytes(), 1, 0},
  };
  for (const Case& c : cases) {
    // The number is added because two rows share a name and could not be told apart in a failure
    // message.
    SCOPED_TRACE(c.name + std::to_string(c.decided));
    auto image = ov_test::playable_stage_image(cd, c.name, c.stage);
    ASSERT_TRUE(image) << image.error().display();
    // A tick counts the living units before it asks whether the mission ended.
    ASSERT_TRUE(ov_core::unit_step::unit_loop(*image));
    const auto decided = ov_core::mission_end::test(*image, *image->u8(mm::kLocalPlayer));
    ASSERT_TRUE(decided) << decided.error().display();
    EXPECT_EQ(*decided, c.decided);
    EXPECT_EQ(*image->u8(mm::kWinFlag), c.won);
  }
}

}  // namespace flow_test
