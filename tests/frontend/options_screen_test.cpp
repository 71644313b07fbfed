// The options screen: its button under the game's menus, its rows and their
// values driven by keys and clicks, the labels in both languages, and the
// drawn screen pinned by its digest.
#include "frontend/options_screen.hpp"

#include <gtest/gtest.h>

#include <string>

#include "common/sha256.hpp"
#include "frontend/campaign_session.hpp"
#include "frontend/screen_change.hpp"
#include "mission/mission_entry.hpp"
#include "render/render_text.hpp"
#include "state/memory_map.hpp"
#include "testkit/render_assets_cd.hpp"
#include "testkit/synthetic_cd.hpp"

namespace options_screen_test {

namespace {

using ov_core::Bytes;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
using ov_core::render::Renderer;
namespace mm = ov_core::memory_map;
namespace os = ov_core::options_screen;
namespace ra = ov_core::render_assets;
using os::Event;
using os::Outcome;

// Holds what the tests share: the disc, the drawing assets, the booted main menu and a plain
// background. Members are initialised in declaration order, so cd must stay above set, which is
// built from it. The renderer and banks are optional because they can only be made in the
// constructor's body.
struct Kit {
  ov_test::SyntheticCd cd = ov_test::synthetic_cd();
  ov_test::RenderAssetSet set = ov_test::synthetic_render_assets(cd);
  std::optional<Renderer> renderer;
  std::optional<ov_core::campaign_session::Presenter> banks;
  MemoriaJogo menu;
  Bytes background = Bytes(ov_core::render::kSurfaceSize, 3);

  Kit() {
    const auto spans = set.spans();
    auto assets = ra::Assets::load(spans, set.digests());
    auto cache = (*assets)->initial_cache();
    renderer = std::move(*Renderer::create(*assets, Bytes(ov_core::render::kSurfaceSize, 0), std::move(*cache)));
    // The menu bank goes first and the INVENTE bank second; the loader refuses them the other way
    // round.
    banks =
        std::move(*ov_core::campaign_session::Presenter::load(set.menu_cmp, set.invente_cmp, (*assets).operator*()));
    menu = std::move(*ov_core::mission_entry::boot_main_menu(cd.files(), {}, cd.textes, nullptr));
  }
};

// Built once and handed out as const. A test that needs other menu words clones the menu first, so
// the shared image stays as booted.
const Kit& kit() {
  static const Kit k;
  return k;
}

os::View view(const MemoriaJogo& m) { return {m, *kit().renderer, kit().banks->menu()}; }

// The values are, in order, modern hotkeys, better paths, difficulty, speed and a mask of the
// offered rows. Bit k of the mask offers row k, so 0x1F offers rows 0 to 4; the "back" row needs
// no bit.
os::Options options(os::Values values = {0, 0, 1, 1, 0x1F}, u8 language = os::kPortuguese) {
  auto o = os::Options::create(os::pack(values), language, kit().background);
  EXPECT_TRUE(o) << o.error().debug();
  return std::move(*o);
}

// The button, release and key flags keep their defaults, so by itself this is a pointer resting or
// moving. Callers set flags on the result.
os::Input at(int x, int y) {
  os::Input in;
  in.x = x;
  in.y = y;
  return in;
}

// The options screen opened over the main menu.
os::Options opened(const MemoriaJogo& m, os::Values values) {
  // EXPECT, not ASSERT, because the function returns a value; a failed open is reported and the
  // closed screen is returned.
  os::Options o = options(values);
  EXPECT_TRUE(o.open(m));
  return o;
}

}  // namespace

TEST(OptionsScreen, TheButtonLiesUnderTheMenusLastItem) {
  const MemoriaJogo& m = kit().menu;  // the main menu: five items, row font 1
  const os::Options o = options();
  const auto rect = o.button_rect(view(m));
  ASSERT_TRUE(rect) << rect.error().debug();
  // Width is measured over single-byte characters. The title is 8 bytes in UTF-8 but 6 in Latin-1,
  // so measuring the source text unconverted would give a wrong width.
  const Bytes title = os::latin1("OPÇÕES");
  const auto width = ov_core::render_text::text_width(kit().renderer->assets(), title, 1);
  // Rows start at 286 and are 25 apart, so the row after five items is 286 + 25 * 5 = 411, ending
  // at 436.
  EXPECT_EQ(rect->top, 411);
  EXPECT_EQ(rect->bottom, 436);
  // The rectangle adds 8 pixels on either side of the centred title, hence + 16 here and - 8 on
  // the left edge.
  EXPECT_EQ(rect->right - rect->left, *width + 16);
  EXPECT_EQ(rect->left, (800 - *width) / 2 - 8);
}

TEST(OptionsScreen, TheButtonOpensTheScreenOnlyOnAPressAndReleaseOverIt) {
  const MemoriaJogo& m = kit().menu;
  os::Options o = options();
  const auto rect = *o.button_rect(view(m));
  // A point in the middle of the button and 5 pixels below its top, well within its 25 rows.
  const int x = (rect.left + rect.right) / 2, y = rect.top + 5;
  // A release with no press before it is not the screen's.
  os::Input release = at(x, y);
  // A release carries both flags, button and release; a press carries button alone.
  release.button = release.release = true;
  EXPECT_EQ(*o.input(view(m), release), (Outcome{false, Event::Nothing}));
  // A press on the button and a release outside it: taken, nothing opens.
  os::Input press = at(x, y);
  press.button = true;
  EXPECT_EQ(*o.input(view(m), press), (Outcome{true, Event::Nothing}));
  // This is 45 pixels below the button's top, past its 25-pixel height. The earlier press still
  // makes the release belong to the button, so the event is taken although nothing opens.
  os::Input away = at(x, y + 40);
  away.button = away.release = true;
  EXPECT_EQ(*o.input(view(m), away), (Outcome{true, Event::Nothing}));
  EXPECT_FALSE(o.is_open());
  // A press and a release on it open the screen.
  EXPECT_EQ(*o.input(view(m), press), (Outcome{true, Event::Nothing}));
  EXPECT_EQ(*o.input(view(m), release), (Outcome{true, Event::Opened}));
  EXPECT_TRUE(o.is_open());
  EXPECT_EQ(o.focus(), 0);
  // The click that opened it does not move the focus until the pointer moves.
  os::Input still = at(x, y);
  EXPECT_EQ(*o.input(view(m), still), (Outcome{true, Event::Nothing}));
  EXPECT_EQ(o.focus(), 0);
  EXPECT_EQ(*o.input(view(m), at(x, y + 1)), (Outcome{true, Event::Nothing}));
  // One pixel further down is y 417, inside the row that starts at 286 + 25 * 5 = 411, which is
  // the "back" row.
  EXPECT_EQ(o.focus(), os::kBack);  // the pointer rests on the last row
}

TEST(OptionsScreen, KeysWalkTheEnabledRowsAndChangeTheValues) {
  const MemoriaJogo& m = kit().menu;
  struct Step {
    const char* key;
    Event event;
    u8 focus;
    os::Values values;
  };
  // Rows 2 and 4 offered (mask 0b010100), difficulty 2, speed 3.
  const os::Values start{0, 0, 2, 3, 0b010100};
  // The steps run in sequence on one screen, so a step's expected values include the changes made
  // before it. Row 3 is not in the mask, so "previous" goes from 4 straight to 2; "next" on row 5
  // stays there.
  const Step steps[] = {
      {"next", Event::Nothing, 4, start},
      {"next", Event::Nothing, 5, start},
      {"next", Event::Nothing, 5, start},
      {"previous", Event::Nothing, 4, start},
      {"increase", Event::Nothing, 4, start},                 // speed 3 is the highest
      {"decrease", Event::Speed, 4, {0, 0, 2, 2, 0b010100}},  // 4x -> 2x
      {"enter", Event::Speed, 4, {0, 0, 2, 3, 0b010100}},
      {"enter", Event::Speed, 4, {0, 0, 2, 0, 0b010100}},  // cycles to 0.5x
      {"previous", Event::Nothing, 2, {0, 0, 2, 0, 0b010100}},
      {"decrease", Event::BetterPaths, 2, {0, 1, 2, 0, 0b010100}},  // a toggle whatever the sign
      {"escape", Event::Closed, 2, {0, 1, 2, 0, 0b010100}},
  };
  os::Options o = opened(m, start);
  // Opening puts the focus on the first offered row, here 2 because bits 0 and 1 are clear.
  EXPECT_EQ(o.focus(), 2);
  for (const Step& s : steps) {
    SCOPED_TRACE(s.key);
    // The pointer sits above the first row and stays still between steps, so the focus moves by
    // keys alone.
    os::Input in = at(0, 0);
    // Copied into a std::string so that == compares the characters; on the plain pointers it would
    // compare addresses.
    const std::string key = s.key;
    in.next = key == "next";
    in.previous = key == "previous";
    in.increase = key == "increase";
    in.decrease = key == "decrease";
    in.enter = key == "enter";
    in.escape = key == "escape";
    const auto out = o.input(view(m), in);
    ASSERT_TRUE(out) << out.error().debug();
    EXPECT_EQ(*out, (Outcome{true, s.event}));
    EXPECT_EQ(o.focus(), s.focus);
    EXPECT_EQ(o.values(), s.values);
  }
  EXPECT_FALSE(o.is_open());
}

TEST(OptionsScreen, RowOperations) {
  const MemoriaJogo& m = kit().menu;
  os::Options o = opened(m, {0, 0, 2, 1, 0x1F});
  // change() stops at the ends of a range, while activate() below wraps round: from difficulty 2
  // the first stays at 2 and the second goes to 0. A change that has no effect reports Nothing.
  EXPECT_EQ(o.change(os::kDifficulty, +1), Event::Nothing);  // stays 2
  EXPECT_EQ(o.values().difficulty, 2);
  // A row with two states flips for either sign, so -1 turns 0 into 1.
  EXPECT_EQ(o.change(os::kModernHotkeys, -1), Event::ModernHotkeys);
  EXPECT_EQ(o.values().modern_hotkeys, 1);
  // This row has no value to change. Its own event comes from activating it, as the click test
  // shows.
  EXPECT_EQ(o.change(os::kConfigureKeys, +1), Event::Nothing);
  // With all rows offered, three steps take the focus from row 0 to row 3, the difficulty.
  o.step();
  o.step();
  o.step();
  EXPECT_EQ(o.focus(), os::kDifficulty);
  EXPECT_EQ(o.activate(), Event::Difficulty);  // 2 cycles to 0
  EXPECT_EQ(o.values().difficulty, 0);
  // Values taken away from the focused row move the focus to "back".
  ASSERT_TRUE(o.set_values(os::pack({0, 0, 0, 1, 0})));
  EXPECT_EQ(o.focus(), os::kBack);
  EXPECT_EQ(o.activate(), Event::Closed);
  EXPECT_FALSE(o.is_open());
}

TEST(OptionsScreen, AClickOnARowActivatesIt) {
  const MemoriaJogo& m = kit().menu;
  os::Options o = opened(m, {0, 0, 1, 1, 0x1F});
  // Row k covers 25 pixels from 286 + 25 * k, and 5 more lands inside it.
  const int y = 286 + 25 * os::kConfigureKeys + 5;
  os::Input press = at(400, y);
  press.button = true;
  EXPECT_EQ(*o.input(view(m), press), (Outcome{true, Event::Nothing}));
  os::Input release = at(400, y);
  release.button = release.release = true;
  EXPECT_EQ(*o.input(view(m), release), (Outcome{true, Event::ConfigureKeys}));
  EXPECT_EQ(o.focus(), os::kConfigureKeys);
  // A press on one row and a release on another does nothing.
  press.y = 286 + 25 * os::kSpeed + 5;
  EXPECT_EQ(*o.input(view(m), press), (Outcome{true, Event::Nothing}));
  EXPECT_EQ(*o.input(view(m), release), (Outcome{true, Event::Nothing}));
  EXPECT_EQ(o.values().speed, 1);
}

TEST(OptionsScreen, LabelsInBothLanguages) {
  // Hotkeys on, better paths off, difficulty 1 and speed 0. Speeds are indices: 0 is shown as half
  // speed, and 2 and 3 stand for 2x and 4x.
  const os::Values v{1, 0, 1, 0, 0x1F};
  // The index kRows asks for the screen's title, not for a row's label.
  EXPECT_EQ(os::text(os::kPortuguese, os::kRows, v), "OPÇÕES");
  EXPECT_EQ(os::text(1, os::kRows, v), "OPTIONS");
  // Portuguese writes the half with a comma and English with a point, so the number is part of the
  // translated label.
  EXPECT_EQ(os::text(os::kPortuguese, os::kSpeed, v), "VELOCIDADE: 0,5x");
  EXPECT_EQ(os::text(1, os::kSpeed, v), "SPEED: 0.5x");
  EXPECT_EQ(os::text(os::kPortuguese, os::kDifficulty, v), "DIFICULDADE: NORMAL");
  EXPECT_EQ(os::text(os::kPortuguese, os::kModernHotkeys, v), "ATALHOS MODERNOS: SIM");
  EXPECT_EQ(os::text(os::kPortuguese, os::kBetterPaths, v), "CAMINHOS MELHORES: NÃO");
  EXPECT_EQ(os::text(1, os::kBetterPaths, v), "BETTER PATHS: OFF");
  EXPECT_EQ(os::latin1("OPÇÕES"), (Bytes{'O', 'P', 0xC7, 0xD5, 'E', 'S'}));
}

TEST(OptionsScreen, TheRefusals) {
  const MemoriaJogo& m = kit().menu;
  EXPECT_EQ(os::Options::create(0, 0, Bytes(10)).error().text(), "options background must have 480000 indices");
  // Difficulty ends at 2, speed at 3, and bit 6 lies outside the row mask; the three sets break
  // one limit each.
  for (const os::Values v : {os::Values{0, 0, 3, 0, 0}, os::Values{0, 0, 0, 4, 0}, os::Values{0, 0, 0, 0, 64}}) {
    EXPECT_EQ(os::Options::create(os::pack(v), 0, kit().background).error().text(),
              "options values outside their ranges");
  }
  os::Options o = options();
  EXPECT_EQ(o.set_values(os::pack({0, 0, 9, 0, 0})).error().text(), "options values outside their ranges");
  EXPECT_EQ(o.values().difficulty, 1);  // nothing stored
  Bytes surface(ov_core::render::kSurfaceSize);
  EXPECT_EQ(o.draw(view(m), surface).error().text(), "options screen is closed");
  MemoriaJogo play = m.clone();
  // Mode 18 is neither the main menu, 2, nor the pause menu, 16. Opening there is an error,
  // whereas overlay() and input() just answer that they did nothing, so a caller may offer them
  // whatever the mode.
  ASSERT_TRUE(play.set_u8(mm::kGameMode, 18));
  EXPECT_EQ(o.open(play).error().text(), "options open only over the main or pause menu");
  EXPECT_EQ(*o.overlay(view(play), surface), false);
  EXPECT_EQ(*o.input(view(play), at(400, 420)), (Outcome{false, Event::Nothing}));
  MemoriaJogo bad_font = m.clone();
  // The byte at offset 1 is the font of the rows, which the button shares. A number outside 1 to 6
  // is refused before the title is measured with it.
  ASSERT_TRUE(bad_font.set_u8(mm::kMenuFonts + 1, 7));
  EXPECT_EQ(o.button_rect(view(bad_font)).error().text(), "options: menu font outside banks 1..6");
  MemoriaJogo no_items = m.clone();
  ASSERT_TRUE(no_items.set_u16(mm::kMenuItemCount, 0));
  EXPECT_EQ(o.button_rect(view(no_items)).error().text(), "options: menu item count leaves no button row");
  Bytes small(100);
  EXPECT_EQ(o.overlay(view(m), small).error().text(), "options overlay needs 480000 indices");
  // A closed screen is refused for being closed, as above, so it has to be open for the size of
  // the surface to be what fails.
  ASSERT_TRUE(o.open(m));
  EXPECT_EQ(o.draw(view(m), small).error().text(), "options draw needs 480000 indices");
}

TEST(OptionsScreen, TheDrawnScreenAndButton) {
  struct Case {
    const char* name;
    os::Values values;
    u8 language;
    const char* digest;
  };
  const Case cases[] = {
      {"all rows", {0, 0, 1, 1, 0x1F}, os::kPortuguese, "b5deb03986e39f3b"},
      {"rows 2 and 4 only", {1, 1, 2, 3, 0b010100}, os::kPortuguese, "5a5b794b9bbfdc0d"},
      {"English", {0, 0, 1, 1, 0x1F}, 1, "f1607b9be918f0e8"},
  };
  const MemoriaJogo& m = kit().menu;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    os::Options o = options(c.values, c.language);
    ASSERT_TRUE(o.open(m));
    Bytes surface(ov_core::render::kSurfaceSize, 0);
    ASSERT_TRUE(o.draw(view(m), surface));
    // The first 16 hexadecimal digits stand for the whole 800 by 600 surface. A changed pixel
    // anywhere, background included, is expected to change them.
    EXPECT_EQ(ov_common::sha256::hex_of(surface).substr(0, 16), c.digest);
  }
  // The button over the pause menu, in the row font.
  MemoriaJogo pause = m.clone();
  // Applied to a clone, since this replaces the main menu's five items with the pause menu's six.
  ASSERT_TRUE(ov_core::screen_change::menu_screen(pause, 16));
  os::Options o = options();
  Bytes surface(ov_core::render::kSurfaceSize, 0);
  ASSERT_TRUE(*o.overlay(view(pause), surface));
  EXPECT_EQ(ov_common::sha256::hex_of(surface).substr(0, 16), "a455f704835ac690");
  const auto rect = *o.button_rect(view(pause));
  EXPECT_EQ(rect.top, 286 + 25 * 6);
  // Once open, the button is not drawn.
  ASSERT_TRUE(o.open(pause));
  EXPECT_FALSE(*o.overlay(view(pause), surface));
}

TEST(OptionsScreen, TheHoveredButtonTakesTheHighlightFont) {
  // Row font 6 is valid: the button under the pointer takes the highlight
  // font, whatever number follows the row font.
  struct Case {
    u8 highlight;
    bool same_as_unhovered;
  };
  // With highlight 6 both fonts are the same and the two pictures must match; with 2 they must
  // differ. A highlight worked out as row font + 1 would be 7, outside the valid banks.
  for (const Case c : {Case{6, true}, Case{2, false}}) {
    SCOPED_TRACE(c.highlight);
    MemoriaJogo m = kit().menu.clone();
    ASSERT_TRUE(m.set_u8(mm::kMenuFonts + 1, 6));
    ASSERT_TRUE(m.set_u8(mm::kMenuFonts + 2, c.highlight));
    os::Options o = options();
    const auto rect = *o.button_rect(view(m));
    Bytes unhovered(ov_core::render::kSurfaceSize, 0);
    ASSERT_TRUE(o.overlay(view(m), unhovered));
    // A pointer move over the button is not taken, hence false, but the object remembers the
    // position. The next overlay() depends on it, so this call has to come before the second
    // drawing.
    EXPECT_EQ(*o.input(view(m), at((rect.left + rect.right) / 2, rect.top + 5)), (Outcome{false, Event::Nothing}));
    Bytes hovered(ov_core::render::kSurfaceSize, 0);
    const auto drawn = o.overlay(view(m), hovered);
    ASSERT_TRUE(drawn) << drawn.error().debug();
    EXPECT_EQ(hovered == unhovered, c.same_as_unhovered);
  }
}

}  // namespace options_screen_test
