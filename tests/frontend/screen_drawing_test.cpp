// The front end's drawing on the synthetic CD: the menus, the briefing text
// window, the research block and the result caption, the animations and the
// drawing of the current screen, each pinned by the digest of the surface it
// leaves, with the refusals of what the drawing does not take.
#include "frontend/screen_drawing.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "common/sha256.hpp"
#include "frontend/bounded_strings.hpp"
#include "frontend/campaign_session.hpp"
#include "frontend/host_files.hpp"
#include "frontend/menus.hpp"
#include "frontend/screen_animations.hpp"
#include "frontend/screen_change.hpp"
#include "frontend/screen_pictures.hpp"
#include "mission/mission_entry.hpp"
#include "render/render_text.hpp"
#include "state/game_modes.hpp"
#include "state/memory_map.hpp"
#include "state/research_records.hpp"
#include "support/main_menu.hpp"
#include "testkit/front_end_cd.hpp"
#include "testkit/render_assets_cd.hpp"
#include "testkit/synthetic_cd.hpp"

namespace screen_drawing_test {

namespace {

using ov_core::Bytes;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
using ov_core::render::Renderer;
using ov_core::state::Registers;
namespace mm = ov_core::memory_map;
namespace sd = ov_core::screen_drawing;
namespace sa = ov_core::screen_animations;
namespace ra = ov_core::render_assets;

const ov_test::SyntheticCd& cd() {
  static const ov_test::SyntheticCd c = ov_test::synthetic_cd();
  return c;
}

// Built from cd() on first use and kept, since the renderer and the banks below both draw on it.
const ov_test::RenderAssetSet& asset_set() {
  static const ov_test::RenderAssetSet set = ov_test::synthetic_render_assets(cd());
  return set;
}

// A renderer of the synthetic assets over a black surface (loaded once).
Renderer renderer() {
  // The lambda lets the one-time set-up report its failures through EXPECT while still
  // initialising a static.
  static const Renderer base = [] {
    const auto spans = asset_set().spans();
    auto assets = ra::Assets::load(spans, asset_set().digests());
    EXPECT_TRUE(assets) << assets.error().debug();
    auto cache = (*assets)->initial_cache();
    auto r = Renderer::create(*assets, Bytes(ov_core::render::kSurfaceSize, 0), std::move(*cache));
    EXPECT_TRUE(r) << r.error().debug();
    return std::move(*r);
  }();
  // Callers get a clone, so what one test draws never shows on the surface of another.
  return base.clone();
}

const ov_core::campaign_session::Presenter& banks() {
  static const auto presenter = [] {
    // The renderer is needed just for its assets, against which the two banks are loaded. The menu
    // bank must be the first argument.
    Renderer r = renderer();
    auto p = ov_core::campaign_session::Presenter::load(asset_set().menu_cmp, asset_set().invente_cmp, r.assets());
    EXPECT_TRUE(p) << p.error().debug();
    return std::move(*p);
  }();
  return presenter;
}

// The main menu as the game boots into it, with its texts loaded.
MemoriaJogo menu_image() {
  static const MemoriaJogo booted = ov_test::boot_main_menu_or_fail(cd());
  // Booting happens once; a test changes its own copy, so the words it pokes do not reach the next
  // test.
  return booted.clone();
}

// The first 16 hexadecimal digits of the surface's SHA-256.
std::string digest(const Renderer& r) { return ov_common::sha256::hex_of(r.surface()).substr(0, 16); }

// Where the tests put their own texts.
constexpr u32 kTexts = 0x3F00000;

// A briefing of `lines` in the image as its loader leaves it: the line table
// padded with empty lines to whole pages of 18, the first line shown and the
// redraw flag.
void put_briefing(MemoriaJogo& m, std::vector<std::string> lines, u16 first) {
  while (lines.size() % 18 != 0) lines.emplace_back();
  // All lines go into one block of NUL-terminated strings, and starts notes the address of a line
  // before its bytes are added. The lines "AB" and "C" would start at 0x3F00000 and 0x3F00003.
  Bytes text;
  std::vector<u32> starts;
  for (const std::string& line : lines) {
    starts.push_back(kTexts + static_cast<u32>(text.size()));
    text.insert(text.end(), line.begin(), line.end());
    text.push_back(0);
  }
  ASSERT_TRUE(m.declare(kTexts, text));
  for (u32 i = 0; i < starts.size(); ++i) ASSERT_TRUE(m.set_u32(mm::kBriefingLines + 4 * i, starts[i]));
  // The count stored includes the padding: a briefing of one line is stored as 18.
  ASSERT_TRUE(m.set_u16(mm::kBriefingLastLine, static_cast<u16>(lines.size())));
  ASSERT_TRUE(m.set_u16(mm::kBriefingFirstLine, first));
  ASSERT_TRUE(m.set_u16(mm::kBriefingLineHeight, 15));
  // This flag must be set for objectives() to draw at all; with 0 it leaves the surface untouched.
  ASSERT_TRUE(m.set_u8(mm::kBriefingRedraw, 1));
}

// Player 0's research record: levels, branch, progress; the branch's item cost.
void put_research(MemoriaJogo& m, std::array<u8, 4> levels, u8 branch, double progress, u32 cost) {
  namespace pr = ov_core::player_research;
  for (u32 b = 0; b < 4; ++b) ASSERT_TRUE(m.set_u8(mm::kResearch + b, levels[b]));
  ASSERT_TRUE(m.set_u8(mm::kResearch + pr::kBranch.offset, branch));
  // The progress is stored as the raw 8 bytes of a double, which also lets a NaN be planted
  // unchanged.
  u8 bytes[8];
  std::memcpy(bytes, &progress, sizeof bytes);
  ASSERT_TRUE(m.write(mm::kResearch + pr::kProgress, Bytes(bytes, bytes + 8)));
  // The cost goes to the item at the branch's current level: branches are 360 bytes apart, so
  // branch 2 at level 3 is 720 bytes plus three item sizes in. A branch of 4 or more has no such
  // table entry, so no cost is written.
  if (branch < 4) {
    const u32 item = mm::kInventions + 360 * branch + ov_core::research_item::kSize * levels[branch];
    ASSERT_TRUE(m.set_u32(item, cost));
  }
}

// A memory failure wraps an engine error, whose own text is used; other kinds give their debug
// form. This is why the expected strings below come in two styles.
std::string error_of(const ov_core::render::Error& e) {
  return e.kind() == ov_core::render::Error::Kind::Memory ? e.engine_error().display() : e.debug();
}

}  // namespace

TEST(ScreenDrawing, EachMenuScreenDrawsItsTitleAndItems) {
  struct Case {
    u8 mode;
    u16 highlight;
    u32 eax;  // the line under the last item
    const char* digest;
  };
  // The line under the last item is 286 + 25 * n: 411 for five items, 336 for two and 436 for six.
  // Moving the highlight in mode 2 changes the picture but not this number.
  const Case cases[] = {{2, 0, 411, "310ca509396fe146"},
                        {2, 3, 411, "daf6b53e46c1ad44"},
                        {3, 1, 336, "033af0d1d1ce7791"},
                        {16, 5, 436, "2e3f7d0289083833"}};
  for (const Case& c : cases) {
    // Mode and highlight are joined into one number for the trace: mode 2 with highlight 3 shows
    // as 203.
    SCOPED_TRACE(static_cast<int>(c.mode) * 100 + c.highlight);
    MemoriaJogo m = menu_image();
    ASSERT_TRUE(ov_core::menus::configure(m, c.mode));
    ASSERT_TRUE(m.set_u16(mm::kMenuHighlight, c.highlight));
    Renderer r = renderer();
    // The first register is eax and the last esp. The 7 in eax is a marker that a drawn menu
    // replaces, and esp must come back 4 higher, as after a return.
    const auto drawn = sd::menu(r, m, Registers{7, 0, 0, 0, 0, 0, 0, 0x1000});
    ASSERT_TRUE(drawn) << drawn.error().debug();
    EXPECT_EQ(drawn->eax, c.eax);
    EXPECT_EQ(drawn->esp, 0x1004u);
    EXPECT_EQ(digest(r), c.digest);
  }
}

// A save folder with no saved game: every slot of a list is empty.
class NoSaves final : public ov_core::host_files::Files {
 public:
  // A successful result holding false means there is no such file. It is not an error, so a slot
  // list opens with its slots empty.
  ov_core::Result<bool> open(ov_core::ByteView, ov_core::ByteView) override { return false; }
  ov_core::Result<Bytes> read(u32) override { return Bytes{}; }
  void close() override {}
};

// The menus and the save-slot lists write their rows over the title picture
// (TITRE.PIE): on the synthetic CD's picture every pixel they draw falls on
// its plain background, none on its frame, title or colour band.
TEST(ScreenDrawing, TheMenusRowsFallOnThePicturesPlainBackground) {
  const auto picture = ov_core::screen_pictures::decode_shell_file(asset_set().backgrounds[0]);
  ASSERT_TRUE(picture) << picture.error().display();
  // The pixel at x 400, y 100 gives the background colour that the drawn rows are compared with.
  const u8 plain = (*picture)[100 * 800 + 400];
  // The lists read the slots' files by the names the front end's executable holds.
  ov_test::SyntheticCd front_end = cd();
  // The executable with the file names goes into a copy of the disc, so the shared cd() keeps its
  // own.
  ov_test::PeImage exe = ov_test::synthetic_executable();
  ov_test::plant_front_end_strings(exe);
  front_end.exe = exe.build();
  const MemoriaJogo booted = ov_test::boot_main_menu_or_fail(front_end);
  namespace gm = ov_core::game_mode;
  for (const u8 mode :
       {gm::kMainMenu, gm::kCampaignMenu, gm::kPauseMenu, gm::kPauseLoadList, gm::kLoadList, gm::kSaveList}) {
    SCOPED_TRACE(static_cast<int>(mode));
    MemoriaJogo m = booted.clone();
    // These three menus are built from the message texts alone; the slot lists have to look for
    // files and so go through slot_list with the empty folder.
    if (mode == gm::kMainMenu || mode == gm::kCampaignMenu || mode == gm::kPauseMenu) {
      ASSERT_TRUE(ov_core::menus::configure(m, mode));
    } else {
      NoSaves saves;
      const auto opened = ov_core::screen_change::slot_list(m, mode, saves);
      ASSERT_TRUE(opened) << opened.error().display();
    }
    Renderer r = renderer();
    const auto drawn = sd::menu(r, m, Registers{7, 0, 0, 0, 0, 0, 0, 0x1000});
    ASSERT_TRUE(drawn) << drawn.error().debug();
    int over = 0, first = -1, inked = 0;
    for (std::size_t i = 0; i < r.surface().size(); ++i) {
      // The renderer starts black, so a pixel of 0 counts as not drawn. For the others, the
      // picture must have the plain colour at the same index.
      if (r.surface()[i] == 0) continue;
      ++inked;
      if ((*picture)[i] == plain) continue;
      if (first < 0) first = static_cast<int>(i);
      ++over;
    }
    // Without this check a menu that drew nothing would pass, having no pixel in the wrong place.
    EXPECT_GT(inked, 0);
    // The index is turned back into coordinates: 80400 would be x 400, y 100.
    EXPECT_EQ(over, 0) << "the first at (" << first % 800 << ", " << first / 800 << ")";
  }
}

TEST(ScreenDrawing, AnEmptyMenuDrawsNothingAndKeepsEax) {
  MemoriaJogo m = menu_image();
  ASSERT_TRUE(ov_core::menus::reset(m));
  Renderer r = renderer();
  const auto drawn = sd::menu(r, m, Registers{7, 0, 0, 0, 0, 0, 0, 0x1000});
  ASSERT_TRUE(drawn);
  // With no item there is no line to report, so eax keeps the caller's 7, yet esp still moves by
  // 4.
  EXPECT_EQ(drawn->eax, 7u);
  EXPECT_EQ(drawn->esp, 0x1004u);
  EXPECT_EQ(r.surface(), Bytes(ov_core::render::kSurfaceSize, 0));
}

TEST(ScreenDrawing, TheBriefingWindowShowsEighteenLinesFromTheFirstShown) {
  MemoriaJogo m = menu_image();
  std::vector<std::string> lines;
  lines.reserve(54);
  // 54 lines make three full pages of 18, so put_briefing adds no padding. Every fifth line is
  // empty, which brings empty lines into the pages shown.
  for (int i = 0; i < 54; ++i) lines.push_back(i % 5 == 0 ? "" : "LINHA " + std::to_string(i));
  lines[3] = std::string(40, 'W');  // wider than the window: starts at its left
  put_briefing(m, lines, 0);
  // Kept for comparison, because the drawing narrows the clipping rectangle to the window and must
  // put it back.
  const auto clip_before = sd::clip(m);
  Renderer r = renderer();
  const auto drawn = sd::objectives(r, m, Registers{0, 0, 0, 0, 0, 0, 0, 0x2000});
  ASSERT_TRUE(drawn) << error_of(drawn.error());
  // The bottom edge is the last value put back, and it is what remains in eax.
  EXPECT_EQ(drawn->eax, clip_before->bottom);
  EXPECT_EQ(drawn->esp, 0x2004u);
  EXPECT_EQ(digest(r), "68fbe56ad11fd58c");
  // The clipping rectangle is back, and the saved words hold it left, right, top, bottom.
  EXPECT_EQ(sd::clip(m)->left, clip_before->left);
  EXPECT_EQ(sd::clip(m)->bottom, clip_before->bottom);
  // The saved rectangle is four 16-bit words, two bytes apart.
  EXPECT_EQ(*m.u16(mm::kSavedClip), clip_before->left);
  EXPECT_EQ(*m.u16(mm::kSavedClip + 2), clip_before->right);
  EXPECT_EQ(*m.u16(mm::kSavedClip + 4), clip_before->top);
  EXPECT_EQ(*m.u16(mm::kSavedClip + 6), clip_before->bottom);
  // Scrolled to line 36, the window shows other lines.
  ASSERT_TRUE(m.set_u16(mm::kBriefingFirstLine, 36));
  Renderer scrolled = renderer();
  // The redraw flag is not set again before this call, so the test also relies on the first
  // drawing having left it set.
  ASSERT_TRUE(sd::objectives(scrolled, m, Registers{}));
  EXPECT_EQ(digest(scrolled), "4da1ad39718735af");
  // Without the redraw flag nothing is drawn, not even the window's box.
  ASSERT_TRUE(m.set_u8(mm::kBriefingRedraw, 0));
  Renderer none = renderer();
  ASSERT_TRUE(sd::objectives(none, m, Registers{}));
  EXPECT_EQ(none.surface(), Bytes(ov_core::render::kSurfaceSize, 0));
}

TEST(ScreenDrawing, ABriefingLineIsCentredInTheWindow) {
  // The window is 255 pixels wide from x 55: a line starts (255 - width) / 2
  // into it, at its left edge when wider, and an empty line at 182.
  MemoriaJogo m = menu_image();
  // The 17 lines of padding that follow are empty, so the first row holds the one text to be
  // measured.
  put_briefing(m, {"MMMM"}, 0);
  Renderer r = renderer();
  ASSERT_TRUE(sd::objectives(r, m, Registers{}));
  // Measured in font 1, the font in which the briefing lines are drawn.
  const auto width =
      ov_core::render_text::text_width(r.assets(), ov_core::ByteView(reinterpret_cast<const u8*>("MMMM"), 4), 1);
  ASSERT_TRUE(width);
  // The first column of the first row that is not the window's colour 42.
  int first = -1;
  // Scans column by column from the window's left edge, over the 15 pixel rows of the first line
  // from y 212. The inner break leaves one column; the test on first then ends the search.
  for (int x = 55; x <= 310 && first < 0; ++x) {
    for (int y = 212; y < 227; ++y) {
      if (r.surface()[static_cast<std::size_t>(y) * 800 + static_cast<std::size_t>(x)] != 42) {
        first = x;
        break;
      }
    }
  }
  const auto glyph = r.assets().sprite(ov_core::render_text::glyph(1, 'M'));
  int lead = 0;  // transparent columns at the glyph's left
  // The first inked column is not where the glyph begins if its left side is transparent. The
  // blank columns are counted here, and the width bounds the loop should the glyph have no opaque
  // pixel.
  while (lead < (*glyph)->width) {
    bool opaque = false;
    for (u32 row = 0; row < (*glyph)->height; ++row) opaque = opaque || (*glyph)->opaque(static_cast<u32>(lead), row);
    if (opaque) break;
    ++lead;
  }
  // The window's edge, the centring and the glyph's blank columns add up to the first inked
  // column. A width of 55, for example, would start the line at 55 + (255 - 55) / 2 = 155.
  EXPECT_EQ(first, 55 + (255 - *width) / 2 + lead);
}

TEST(ScreenDrawing, TheRefusalsNameWhatTheDrawingDoesNotTake) {
  struct Case {
    const char* name;
    std::function<void(MemoriaJogo&)> set;
    std::function<ov_core::render::Status(Renderer&, MemoriaJogo&)> draw;
    std::string error;
  };
  // Drops the registers that the drawing returns and passes its error on, so that all cases fit
  // one signature.
  const auto objectives = [](Renderer& r, MemoriaJogo& m) -> ov_core::render::Status {
    OV_TRY(sd::objectives(r, m, Registers{}));
    return {};
  };
  const auto research = [](Renderer& r, MemoriaJogo& m) { return sd::research_block(r, m, 0); };
  const auto menu = [](Renderer& r, MemoriaJogo& m) -> ov_core::render::Status {
    OV_TRY(sd::menu(r, m, Registers{}));
    return {};
  };
  // Limits are met just past their edge: 11 items where the list holds 10, and a line of 128 bytes
  // where a signed byte ends at 127. The numbers inside Stop are in decimal.
  const Case cases[] = {
      {"font mode",
       [](MemoriaJogo& m) {
         // The briefing is put in place first, because its redraw flag is what makes objectives()
         // go on to draw.
         put_briefing(m, {"A"}, 0);
         (void)m.set_u32(mm::kLoadWord1, 1);
       },
       objectives, "Stop(4704056, \"AffObjectif external font mode\")"},
      {"eleven menu items", [](MemoriaJogo& m) { (void)m.set_u16(mm::kMenuItemCount, 11); }, menu,
       "Invalid(\"menu item count past the list's room\")"},
      {"a menu count from a loaded image", [](MemoriaJogo& m) { (void)m.set_u16(mm::kMenuItemCount, 0xFFFF); }, menu,
       "Invalid(\"menu item count past the list's room\")"},
      {"a line of 128 bytes", [](MemoriaJogo& m) { put_briefing(m, {std::string(128, 'A')}, 0); }, objectives,
       "Stop(4559329, \"AffString signed cursor overflow\")"},
      {"progress not finite",
       [](MemoriaJogo& m) {
         // A NaN has no integer value, so it is refused before the percentage is worked out.
         put_research(m, {1, 1, 1, 1}, 0, NAN, 100);
       },
       research, "Stop(4622176, \"MenuInit research progress outside finite x87 integer domain\")"},
      {"progress past 32 bits",
       [](MemoriaJogo& m) {
         // 3,000,000,000 is finite but above 2,147,483,647, the largest signed 32-bit integer.
         put_research(m, {1, 1, 1, 1}, 0, 3e9, 100);
       },
       research, "Stop(4622176, \"MenuInit research progress outside finite x87 integer domain\")"},
      {"cost 0",
       [](MemoriaJogo& m) {
         // The cost 0x10000 is not zero as a 32-bit word, but its low 16 bits are, and the divisor
         // is taken from those.
         put_research(m, {1, 1, 1, 1}, 2, 10, 0x10000);
       },
       research, "Stop(4622258, \"MenuInit research percentage division by zero\")"},
      {"branch 5",
       [](MemoriaJogo& m) {
         // The branch number is checked before it is used to find a cost; put_research writes none
         // for branch 5.
         put_research(m, {1, 1, 1, 1}, 5, 10, 0);
       },
       research, "Invalid(\"research branch outside 0..3\")"},
      {"no texts", [](MemoriaJogo& m) { (void)m.set_u32(mm::kTextTablePointer, 0); },
       [](Renderer& r, MemoriaJogo& m) { return sd::result_caption_block(r, m); },
       "TextGetMessage with the text table pointer 0x5099a4 = 0 (texts not loaded) at 0x478a47"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoriaJogo m = menu_image();
    c.set(m);
    Renderer r = renderer();
    const auto drawn = c.draw(r, m);
    ASSERT_FALSE(drawn);
    EXPECT_EQ(error_of(drawn.error()), c.error);
  }
}

TEST(ScreenDrawing, TheResearchBlockShowsBarsAndThePercentage) {
  struct Case {
    std::array<u8, 4> levels;
    double progress;
    const char* digest;
  };
  // Level 25 draws the 20 boxes of a full bar; progress 1,250.7 of a cost of
  // 5,000 shows 25%; progress -3.2 enters with its low 16 bits (65,533).
  const Case cases[] = {{{25, 0, 3, 1}, 1250.7, "79132260e6ba9636"}, {{0, 0, 0, 0}, -3.2, "8d884e9646c7746b"}};
  for (const Case& c : cases) {
    MemoriaJogo m = menu_image();
    // Branch 2 is chosen in both cases, so the cost lands on its item at level 3 in the first and
    // level 0 in the second.
    put_research(m, c.levels, 2, c.progress, 5000);
    Renderer r = renderer();
    const auto drawn = sd::research_block(r, m, 0);
    ASSERT_TRUE(drawn) << error_of(drawn.error());
    EXPECT_EQ(digest(r), c.digest);
    // The first bar: one box of 11 rows every 15 pixels.
    int rows = 0;
    // Column 444 runs through the boxes of the first bar, so counting its non-black rows measures
    // the bar without the digest.
    for (int y = 0; y < 600; ++y) rows += r.surface()[static_cast<std::size_t>(y) * 800 + 444] != 0 ? 1 : 0;
    // Level 25 is cut to 20 boxes and gives 20 * 11 = 220 rows; level 0 gives none.
    EXPECT_EQ(rows, 11 * std::min<int>(c.levels[0], 20));
  }
}

TEST(ScreenDrawing, TheResultCaptionIsMessage116) {
  MemoriaJogo m = menu_image();
  Renderer r = renderer();
  ASSERT_TRUE(sd::result_caption_block(r, m));
  EXPECT_EQ(digest(r), "b08d0a7f21a12ac6");
}

TEST(ScreenDrawing, AStringIsDrawnFromItsRegisters) {
  MemoriaJogo m = menu_image();
  const std::string text = "AB C\nD";
  ASSERT_TRUE(m.declare(kTexts, Bytes(text.begin(), text.end() + 1)));
  Renderer r = renderer();
  // The second register carries the address of the text; the first and fourth, 100 and 200, are
  // replaced by the call.
  const auto drawn = sd::string(r, m, Registers{100, kTexts, 1, 200, 0, 0, 0, 0x3000});
  ASSERT_TRUE(drawn);
  // The drawing stops at the newline: eax holds 10, its character code, and the fourth register
  // its address, four bytes into the text. The stack pointer comes back 4 higher.
  EXPECT_EQ(*drawn, (Registers{10, 0x3000 - 40, 0x3000 - 32, kTexts + 4, 0, 0, 0, 0x3004}));
  EXPECT_EQ(digest(r), "baf1862a3e57a773");
}

TEST(ScreenDrawing, AStringWithoutItsNulIsRefusedAtItsAddress) {
  MemoriaJogo m = menu_image();
  // Eight letters fill the region with no NUL among them.
  ASSERT_TRUE(m.declare(kTexts, Bytes(8, 'A')));
  // The error carries the address where the string starts, not the place where the search ended.
  EXPECT_EQ(ov_core::bounded_strings::read(m, kTexts, 8).error().display(),
            ov_core::EngineError::unported_callee("shell unterminated original string", kTexts).display());
  // Starting at the fifth byte, the 8 bytes asked for run past the end of the region; this must
  // fail too, with a message that is not empty.
  EXPECT_EQ(*ov_core::bounded_strings::read(m, kTexts + 4, 8).error().display().c_str() != 0, true);
  ASSERT_TRUE(m.set_u8(kTexts + 7, 0));
  EXPECT_EQ(*ov_core::bounded_strings::read(m, kTexts, 8), Bytes(7, 'A'));
  // The limit counts the NUL: seven letters and their NUL fit in 8, but with 7 the search ends
  // just before the NUL and the read is refused.
  EXPECT_FALSE(ov_core::bounded_strings::read(m, kTexts, 7));
}

// --- Animations ----------------------------------------------------------------------------------

TEST(ScreenAnimations, TheMenuLoopsFollowTheTimeWord) {
  struct Case {
    u32 time;
    std::array<u32, 3> sprites;
  };
  // The cases fit one step for two counts of the time word, from base sprites 1, 17 and 33. At 17
  // the first two are 8 steps on, at 9 and 25, while the third is already back at 33; at 33, after
  // 16 steps, all three are back at their base.
  const Case cases[] = {{0, {1, 17, 33}}, {2, {2, 18, 34}}, {33, {1, 17, 33}}, {17, {9, 25, 33}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    MemoriaJogo m = menu_image();
    ASSERT_TRUE(m.set_u32(mm::kFrameCounter3, c.time));
    Renderer drawn = renderer();
    ASSERT_TRUE(sa::menu_loops(drawn, m, banks().menu()));
    // The expected picture is made by placing the three sprites directly, so a failure points to
    // the choice of sprite or its position and not to the sprite drawing itself.
    Renderer expected = renderer();
    auto ctx = sa::context(expected, m, banks().menu());
    ASSERT_TRUE(ctx);
    const std::array<std::pair<int, int>, 3> at = {{{35, 134}, {702, 0}, {528, 315}}};
    for (std::size_t k = 0; k < 3; ++k) ASSERT_TRUE(ctx->bob(at[k].first, at[k].second, c.sprites[k], 0, 0, 0));
    EXPECT_EQ(drawn.surface(), expected.surface());
  }
}

TEST(ScreenAnimations, TheBriefingFigureIsTheLocalPlayersChoice) {
  MemoriaJogo m = menu_image();
  const u8 local = *m.u8(mm::kLocalPlayer);
  // Research records lie one record size apart, so the branch byte is found from the local
  // player's number and not assumed to be player 0's.
  const u32 choice = mm::kResearch + ov_core::player_research::kSize * local + ov_core::player_research::kBranch.offset;
  // The bit set above the low 16 must not affect the frame.
  ASSERT_TRUE(m.set_u32(mm::kFrameCounter3, 0x10023));  // low 16 bits 35: frame 3
  ASSERT_TRUE(m.set_u8(choice, 3));
  Renderer drawn = renderer();
  ASSERT_TRUE(sa::briefing_figure(drawn, m, banks().invente()));
  Renderer expected = renderer();
  auto ctx = sa::context(expected, m, banks().invente());
  // Sprite 52 is 49 plus the frame, 3, placed at x 716, y 455.
  ASSERT_TRUE(ctx->bob(716, 455, 49 + 3, 0, 0, 0));
  EXPECT_EQ(drawn.surface(), expected.surface());
  // A choice of 4 or more draws nothing and is no error.
  ASSERT_TRUE(m.set_u8(choice, 5));
  Renderer none = renderer();
  ASSERT_TRUE(sa::briefing_figure(none, m, banks().invente()));
  EXPECT_EQ(none.surface(), Bytes(ov_core::render::kSurfaceSize, 0));
}

TEST(ScreenAnimations, TheCurrentScreenIsDrawnByItsMode) {
  struct Case {
    u8 mode;
    std::string result;  // "" drawn, else the error
    bool blank;
  };
  // Three outcomes are kept apart: modes that draw, modes 19 and 24 that succeed but leave the
  // surface black, and modes that are refused. A refusal must leave the surface black as well.
  const Case cases[] = {
      {2, "", false},
      {16, "", false},
      {19, "", true},
      {24, "", true},
      {10, "Stop(4451598, \"credits frames advance through credits::frame\")", true},
      {20, "Stop(4377951, \"CalculGame mode 20 is unreachable in the intact binary, see handover\")", true},
      {18, "Stop(4620987, \"shell screen is outside prepared UI modes\")", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    MemoriaJogo m = menu_image();
    // The booted image already holds the main menu's items; the pause menu has to be opened to
    // have its own.
    if (c.mode == 16) {
      ASSERT_TRUE(ov_core::screen_change::menu_screen(m, 16));
    }
    // Setting the mode byte alone decides what draw_current does; for modes other than 16 the rest
    // of the image is as booted.
    ASSERT_TRUE(m.set_u8(mm::kGameMode, c.mode));
    Renderer r = renderer();
    const auto drawn = sa::draw_current(r, m, banks());
    // Success becomes an empty string, so one comparison checks both whether it failed and with
    // which error.
    EXPECT_EQ(drawn ? std::string() : error_of(drawn.error()), c.result);
    EXPECT_EQ(r.surface() == Bytes(ov_core::render::kSurfaceSize, 0), c.blank);
  }
}

TEST(ScreenAnimations, TheHostPaintsTheResearchBlockAndTheCaption) {
  struct Case {
    u8 mode;
    const char* digest;  // "" nothing painted
  };
  // The digests are those of the research block and the caption drawn on their own with the same
  // values. Modes 17 and 23 must therefore paint the block and nothing more, and mode 19 just the
  // caption.
  const Case cases[] = {{17, "79132260e6ba9636"}, {23, "79132260e6ba9636"}, {19, "b08d0a7f21a12ac6"}, {2, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    MemoriaJogo m = menu_image();
    put_research(m, {25, 0, 3, 1}, 2, 1250.7, 5000);
    ASSERT_TRUE(m.set_u8(mm::kGameMode, c.mode));
    Renderer r = renderer();
    const auto painted = sa::host_items(r, m);
    ASSERT_TRUE(painted) << error_of(painted.error());
    // An empty digest marks a mode for which the host paints nothing; the call still succeeds.
    if (*c.digest == 0) {
      EXPECT_EQ(r.surface(), Bytes(ov_core::render::kSurfaceSize, 0));
    } else {
      EXPECT_EQ(digest(r), c.digest);
    }
  }
}

TEST(ScreenAnimations, TheBanksMustComeInTheirOrder) {
  Renderer r = renderer();
  // Both files are the good ones used by banks(), passed in the opposite order, so the order alone
  // causes the refusal.
  const auto swapped =
      ov_core::campaign_session::Presenter::load(asset_set().invente_cmp, asset_set().menu_cmp, r.assets());
  ASSERT_FALSE(swapped);
  EXPECT_EQ(swapped.error().debug(), "Invalid(\"MENU/INVENTE bank order\")");
  // A first file of a single byte is refused with the same text as swapped files.
  EXPECT_EQ(ov_core::campaign_session::Presenter::load(Bytes{40}, asset_set().invente_cmp, r.assets()).error().text(),
            "MENU/INVENTE bank order");
}

}  // namespace screen_drawing_test
