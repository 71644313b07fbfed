// The panel over the view and the bottom panel: resource counters, cost row,
// target marker, the word the first half carries to the chrono dials, the
// other players' markers, the cursor, the chrono dials, the minimap and the
// action icons; and a whole frame with the panel.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "render/render.hpp"
#include "state/bag_record.hpp"
#include "state/memory_map.hpp"
#include "state/player_records.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "support/render_fixture.hpp"

namespace render_panel_test {

namespace {

using namespace ov_core;
using namespace ov_test;
namespace mm = memory_map;
using render::Context;
using render::Error;

constexpr u32 kKitPlayers = 0x52FF00;  // five 20-byte player records
constexpr u32 kKitMinimap = 0x52B000;  // 128 x 128 minimap pixels
// Compose-pass pixels in the kit carry the low byte of their sprite number, so this cursor shows
// up on the surface as 7640 & 0xFF = 216, which the whole-frame test looks for.
constexpr u16 kCursor = 7640;

// A paste: sprite at (x, y), from the observation of a "PasteBobCmp",
// "PastePlayerCmp" or "PasteOmbreCmp".
using Paste = std::tuple<u32, i32, i32>;

// Turns raw observations into comparable tuples, in the order `named` returns them, so whole
// vectors can be checked for draw order as well as content. The sprite is the third argument and
// moves to the front; x and y come from unsigned arguments and are made signed, so expected values
// can be written as plain coordinates.
std::vector<Paste> pastes(const std::vector<render::Observation>& all, std::string_view name = "PasteBobCmp") {
  std::vector<Paste> out;
  for (const auto& o : named(all, name))
    out.emplace_back(o.args[2], static_cast<i32>(o.args[0]), static_cast<i32>(o.args[1]));
  return out;
}

bool has(const std::vector<Paste>& list, const Paste& p) {
  return std::find(list.begin(), list.end(), p) != list.end();
}

// ASSERT_TRUE may stand only in a function returning void, and the image builders below return a
// value, so their writes are checked through this helper. A failed write marks the test as failed,
// but returns from the helper alone: the caller goes on.
void ok(Status s) { ASSERT_TRUE(s) << "image write"; }

// The kit's game frame with a panel that draws nothing of its own accord: no
// target marker, no message, a cursor sprite, player records, the minimap
// hidden, no structure shown.
memory::MemoriaJogo panel_image() {
  // Later tests switch on one panel element at a time from this base, so anything set here must
  // keep that element quiet. 0xFFFF is the "none" value for the marker cell and for the hovered
  // and selected structures.
  auto image = render_image();
  auto set16 = [&](u32 a, u16 v) { ok(image.set_u16(a, v)); };
  set16(mm::kMarker, 0xFFFF);
  // First sprite of the marker's animation. It has to lie in 0x1E03..0x1E09 as soon as a test sets
  // a marker cell, or the pass stops.
  set16(mm::kMarkerFrame, 0x1E03);
  set16(mm::kCursorShape, kCursor);
  set16(mm::kStructureHovered, 0xFFFF);
  // One selection word for each of the four players, so a test may change the local player and
  // still have nothing selected.
  for (u32 p = 0; p < 4; ++p) set16(mm::kSelectedStructures + 2 * p, 0xFFFF);
  ok(image.set_u32(mm::kPlayerRecordsCurrent, kKitPlayers));
  ok(image.set_u32(mm::kBlackWhiteTable, kKitGrey));
  // Ten slots of six bytes. Sprite 10673 stands for an empty slot; slots 8 and 9 belong to the
  // left and right arrows, the lower ones to icons.
  for (u32 i = 0; i < 10; ++i) set16(mm::kActionIcons + 6 * i, 10673);
  return image;
}

// The image is const here, so what a pass writes has to be read back through the context, as the
// marker test does with `c.u16`, and not from the image.
Context context(render::Renderer& r, const memory::MemoriaJogo& image) { return Context(r, image, {}); }

// --- Resource counters --------------------------------------------------------------

struct CounterCase {
  u16 amount;
  u8 rolling;
  std::vector<Paste> expected;  // the first counter's pastes, in order
};

// A digit d is sprite 10786 + 2d, and the next sprite is its rolling form; 10785 fills a leading
// zero's place. Digits stand at x 504, 516 and 528 for hundreds, tens and units. Thousands become
// marks 10812, eight pixels apart: 1234 gives one mark and the digits 2, 3, 4, while 12000 gives
// four marks and three zeros. Bits 0 to 3 of `rolling` stand for units, tens, hundreds and
// thousands: 909 with 5 (bits 0 and 2) draws 10805, 10786, 10805.
TEST(PanelCounters, LeadingZerosThousandMarksAndRollingDigits) {
  const std::vector<CounterCase> cases = {
      {0, 0, {{10785, 504, 557}, {10785, 516, 557}, {10786, 528, 557}}},
      {5, 0, {{10785, 504, 557}, {10785, 516, 557}, {10796, 528, 557}}},
      {1234, 0, {{10812, 504, 548}, {10790, 504, 557}, {10792, 516, 557}, {10794, 528, 557}}},
      {12000,
       0,
       {{10812, 504, 548},
        {10812, 512, 548},
        {10812, 520, 548},
        {10812, 528, 548},
        {10786, 504, 557},
        {10786, 516, 557},
        {10786, 528, 557}}},
      // A rolling tens digit of 7: the alternate 0 ends the leading zeros.
      {7, 2, {{10785, 504, 557}, {10787, 516, 557}, {10800, 528, 557}}},
      // A rolling thousands digit ends them before the hundreds.
      {42, 8, {{10786, 504, 557}, {10794, 516, 557}, {10790, 528, 557}}},
      {909, 5, {{10805, 504, 557}, {10786, 516, 557}, {10805, 528, 557}}},
  };
  for (const CounterCase& k : cases) {
    auto image = panel_image();
    // Stock records are 32 bytes per player. Using player 2 shows that the counters follow the
    // local player and not record 0.
    const u32 record = mm::kPlayerStock + 32 * 2;  // local player 2, resource 0
    ok(image.set_u8(mm::kLocalPlayer, 2));
    ok(image.set_u16(record + ov_core::stock::kShown.offset, k.amount));
    ok(image.set_u8(record + ov_core::stock::kRolling.offset, k.rolling));
    auto r = kit_renderer();
    Context c = context(r, image);
    ASSERT_TRUE(c.hud_carry());
    std::vector<Paste> first;
    // The first counter's units digit is at x 528 and the second counter starts beyond 540, so
    // this cut separates them. The comparison is exact: any further paste left of 540 would fail
    // the case.
    for (const Paste& p : pastes(c.observations()))
      if (std::get<1>(p) < 540) first.push_back(p);
    EXPECT_EQ(first, k.expected) << "amount " << k.amount << " rolling " << int{k.rolling};
    // The other two counters show a single 0 at their units place.
    EXPECT_TRUE(has(pastes(c.observations()), Paste{10786, 540 + 36, 557}));
    EXPECT_TRUE(has(pastes(c.observations()), Paste{10786, 588 + 36, 557}));
  }
}

// --- Cost row -------------------------------------------------------------------------

TEST(PanelCostRow, DigitsWithoutLeadingZeros) {
  // The icon stands at x 299, the plate 10821 at 327 and four pixels lower, the digits from 328 in
  // steps of 12 and five pixels lower. Digits use the counters' sprites. A single digit is padded
  // to two places with 10785, so 7 becomes 10785 then 10786 + 14 = 10800; from two digits up there
  // is no padding, and 305 takes three places.
  const std::vector<std::pair<u16, std::vector<Paste>>> cases = {
      {7, {{10822, 299, 548}, {10821, 327, 552}, {10785, 328, 553}, {10800, 340, 553}}},
      {40, {{10822, 299, 548}, {10821, 327, 552}, {10794, 328, 553}, {10786, 340, 553}}},
      {305, {{10822, 299, 548}, {10821, 327, 552}, {10792, 328, 553}, {10786, 340, 553}, {10796, 352, 553}}},
      {9999,
       {{10822, 299, 548},
        {10821, 327, 552},
        {10804, 328, 553},
        {10804, 340, 553},
        {10804, 352, 553},
        {10804, 364, 553}}},
  };
  const auto image = panel_image();
  for (const auto& [value, expected] : cases) {
    auto r = kit_renderer();
    Context c = context(r, image);
    ASSERT_TRUE(c.info_row(value, 10822, 548));
    EXPECT_EQ(pastes(c.observations()), expected) << value;
  }
  auto r = kit_renderer();
  Context c = context(r, image);
  // The limit is checked ahead of any drawing: 10000 stops the call and leaves no icon or plate
  // behind, as the empty observations show.
  EXPECT_EQ(c.info_row(10000, 10822, 548).error(), Error::stop(0x40F77B, "AffZoneInfo cost counter exceeds 9999"));
  EXPECT_TRUE(c.observations().empty());
}

// Words 0 to 3 go with icons 10819, 10820, 10818 and 10822. A non-zero word 3 takes the upper row
// and suppresses the rest. Otherwise word 0 takes the row at 548, and the row at 574 goes to word
// 1 or, if that is zero, to word 2: {12, 8, 9, 0} shows 12 and 8 and drops the 9. Zero words draw
// no row, and the lower row stays at 574 even when the upper one is absent.
TEST(PanelCostRow, TheSpellCostAloneElseAtMostTwoRows) {
  struct Case {
    u16 words[4];
    std::vector<std::pair<u32, i32>> icons;  // icon and row y
  };
  const std::vector<Case> cases = {
      {{3, 4, 5, 6}, {{10822, 548}}},
      {{0, 5, 9, 0}, {{10820, 574}}},
      {{0, 0, 9, 0}, {{10818, 574}}},
      {{12, 0, 9, 0}, {{10819, 548}, {10818, 574}}},
      {{12, 8, 9, 0}, {{10819, 548}, {10820, 574}}},
      {{0, 0, 0, 0}, {}},
  };
  for (const Case& k : cases) {
    auto image = panel_image();
    ok(image.set_u16(mm::kWork0, k.words[0]));
    ok(image.set_u16(mm::kWork1, k.words[1]));
    ok(image.set_u16(mm::kWork2, k.words[2]));
    ok(image.set_u16(mm::kWork3, k.words[3]));
    auto r = kit_renderer();
    Context c = context(r, image);
    ASSERT_TRUE(c.hud(false));
    std::vector<std::pair<u32, i32>> icons;
    // Column 299 holds the row's icon alone; the plate and digits start at 327, so one entry
    // remains per row.
    for (const Paste& p : pastes(c.observations()))
      if (std::get<1>(p) == 299) icons.emplace_back(std::get<0>(p), std::get<2>(p));
    EXPECT_EQ(icons, k.icons) << k.words[0] << " " << k.words[1] << " " << k.words[2] << " " << k.words[3];
  }
}

// --- Target marker and the carried word ------------------------------------------------

TEST(PanelTargetMarker, StepsEverySecondFrameThenIsRemoved) {
  // `stored` is the sprite word before the frame, `pasted` the sprite drawn, and `after` and
  // `cell_after` the words left for the next frame. On an even frame the sprite is stepped first
  // and then pasted, so 0x1E03 at frame 0 pastes 0x1E04; on an odd frame it is pasted as stored.
  // Stepping 0x1E09 pastes 0x1E0A once, then puts the sprite back to 0x1E03 and clears the cell to
  // 0xFFFF.
  struct Case {
    u16 stored;
    u32 frame;
    u32 pasted;
    u16 after;
    u16 cell_after;
  };
  // A cell is x + 256 * y. Cell (12, 22) is two 32-pixel blocks from the origin on both axes, and
  // the marker is set 12 pixels further in: 2 * 32 + 12 = 76, the value expected for x and y
  // below.
  const u16 target = 12 + 256 * 22;  // two cells right of and below the view origin (10, 20)
  const std::vector<Case> cases = {
      {0x1E03, 0, 0x1E04, 0x1E04, target},
      {0x1E03, 1, 0x1E03, 0x1E03, target},
      {0x1E09, 1, 0x1E09, 0x1E09, target},
      {0x1E09, 2, 0x1E0A, 0x1E03, 0xFFFF},
  };
  for (const Case& k : cases) {
    auto image = panel_image();
    ok(image.set_u8(mm::kLocalPlayer, 3));
    ok(image.set_u16(mm::kMarker, target));
    ok(image.set_u16(mm::kMarkerFrame, k.stored));
    ok(image.set_u32(mm::kFrameCounter, k.frame));
    auto r = kit_renderer();
    Context c = context(r, image);
    const auto carry = c.hud_carry();
    ASSERT_TRUE(carry) << carry.error().debug();
    EXPECT_EQ(carry->word, 76) << "the marker's x";
    const auto marker = named(c.observations(), "PastePlayerCmp");
    ASSERT_EQ(marker.size(), 1u);
    EXPECT_EQ(marker[0].args[0], 76u);
    EXPECT_EQ(marker[0].args[1], 76u);
    EXPECT_EQ(marker[0].args[2], k.pasted);
    EXPECT_EQ(marker[0].args[4], 3u) << "in the local player's colours";
    // Both words are read through the context, since the pass's writes do not go into the const
    // image.
    EXPECT_EQ(c.u16(mm::kMarkerFrame).value(), k.after);
    EXPECT_EQ(c.u16(mm::kMarker).value(), k.cell_after);
  }
  auto image = panel_image();
  ok(image.set_u16(mm::kMarker, target));
  // 0x1E0A is pasted as the last step but not stored, because the word is reset in the same frame.
  // Found in the image, it is out of range and stops the pass.
  ok(image.set_u16(mm::kMarkerFrame, 0x1E0A));
  auto r = kit_renderer();
  Context c = context(r, image);
  EXPECT_EQ(c.hud_carry().error(),
            Error::stop(0x417BA2, "target marker outside captured animation IDs 0x1e03..0x1e09"));
}

TEST(PanelCarry, TheWordHandedToTheChronoDials) {
  struct Case {
    u8 force;
    bool marker;
    u8 trade;
    u16 word;
    bool visible;
  };
  // The word is whatever the last stage to run left in it, so each stage overrides those before
  // it. The counters leave 557, the action icons 272 when the event byte is set, the marker its x
  // of 76, and trade states 1 and 2 leave 599. State 3 replaces the low byte alone: 272 is 0x110,
  // and with local player 2 it becomes 0x102. State 4 keeps the word but clears `visible`; state 5
  // changes neither.
  const std::vector<Case> cases = {
      {0, false, 0, 557, true}, {1, false, 0, 272, true},       {1, true, 0, 76, true}, {1, true, 1, 599, true},
      {0, false, 2, 599, true}, {1, false, 3, 0x100 | 2, true},  // the local player number in the low byte of 272
      {0, true, 4, 76, false},  {0, false, 5, 557, true},
  };
  for (const Case& k : cases) {
    auto image = panel_image();
    ok(image.set_u8(mm::kLocalPlayer, 2));
    ok(image.set_u8(mm::kEventPending, k.force));
    // One trade state byte per player; the offset has to match the local player set two lines
    // above.
    ok(image.set_u8(mm::kTradeState + 2, k.trade));
    if (k.marker) ok(image.set_u16(mm::kMarker, 12 + 256 * 22));
    auto r = kit_renderer();
    Context c = context(r, image);
    const auto carry = c.hud_carry();
    ASSERT_TRUE(carry) << carry.error().debug();
    EXPECT_EQ(carry->word, k.word) << int{k.force} << " " << k.marker << " " << int{k.trade};
    EXPECT_EQ(carry->visible, k.visible);
  }
}

TEST(PanelCarry, TheMarketPanelDrawsInEveryTradeState) {
  // The local player 0 trading with player 1; the delivery state hides the
  // panel, where the chrono dials stop on a shown research dial only.
  for (const u8 trade : {u8{1}, u8{2}, u8{3}, u8{4}}) {
    auto image = panel_image();
    ok(image.set_u8(mm::kTradeState, trade));
    ok(image.set_u8(mm::kOwnContact, 1));
    ok(image.set_u8(mm::kContactPlayer, 1));
    auto r = kit_renderer();
    Context c = context(r, image);
    // Runs the panel and the dials together, so the word and the visibility left by the first half
    // really reach the second.
    const auto drawn = c.hud_to_chrono();
    ASSERT_TRUE(drawn) << int{trade} << ": " << drawn.error().debug();
    // Indexed by the trade state. The loop starts at 1, so the empty entry only keeps the indices
    // aligned.
    const char* sprite_of_state[] = {"", "PasteOmbreCmp", "PasteOmbreCmp", "PasteBobCmp", "PasteOmbreCmp"};
    EXPECT_FALSE(named(c.observations(), sprite_of_state[trade]).empty()) << int{trade};
  }
}

// --- Player markers and the cursor ---------------------------------------------------

TEST(PanelPlayerMarkers, AlliesSteadyProposalsBlinkingNeverTheLocalPlayer) {
  // Byte 6 of a player record is a mask with one bit per allied player. Proposals form a table of
  // 16-byte rows, one per player addressed, with a four-byte entry per proposer: 16 * to + 4 *
  // from. The local player's own bit is set on purpose, to show that it draws no marker.
  auto image = panel_image();
  ok(image.set_u8(mm::kLocalPlayer, 0));
  ok(image.set_u8(kKitPlayers + 6, 0b0011));                      // allied with itself and player 1
  ok(image.set_u32(mm::kAllianceContact + 4 * 2, 800));           // player 2 proposes to player 0
  ok(image.set_u32(mm::kAllianceContact + 4 * 1, 800));           // so does the ally
  ok(image.set_u32(mm::kAllianceContact + 16 * 3 + 4 * 0, 800));  // a proposal to player 3 is not ours
  // A proposal is visible for ten frames and gone for the next ten: frames 0 and 9 show player 2,
  // 10 and 19 do not, 20 does again. Player 1 has a proposal too, but the alliance wins and keeps
  // the marker steady.
  const std::vector<std::pair<u32, std::vector<u32>>> frames = {
      {0, {1, 2}}, {9, {1, 2}}, {10, {1}}, {19, {1}}, {20, {1, 2}}};
  for (const auto& [frame, players] : frames) {
    ok(image.set_u32(mm::kFrameCounter, frame));
    // Blinking follows the first counter and the animation the second. Giving the second half the
    // value keeps the two apart: at frame 20 it is 10, so the sprite is 11028 + 10 % 8 = 11030.
    ok(image.set_u32(mm::kFrameCounter2, frame / 2));
    auto r = kit_renderer();
    Context c = context(r, image);
    ASSERT_TRUE(c.hud(false));
    std::vector<u32> seen;
    const auto marks = named(c.observations(), "PastePlayerCmp");
    // Each marker is two pastes, the fixed sprite 11027 and the animated one over it, hence the
    // step of two. Argument 4 is the player and also sets the column: player 2 stands at 688 + 40
    // = 728.
    for (std::size_t k = 0; k < marks.size(); k += 2) {
      const u32 i = marks[k].args[4];
      seen.push_back(i);
      EXPECT_EQ(marks[k].args[0], 688 + 20 * i);
      EXPECT_EQ(marks[k].args[1], 512u);
      EXPECT_EQ(marks[k].args[2], 11027u);
      EXPECT_EQ(marks[k + 1].args[2], 11028 + frame / 2 % 8);
      EXPECT_EQ(marks[k + 1].args[3], 1u) << "clipped";
    }
    EXPECT_EQ(seen, players) << "frame " << frame;
  }
}

// The cursor is its shape plus its frame, here kCursor + 2. A non-zero countdown n adds a second
// sprite, kCursor + 16 - n, pasted after it: 3 gives kCursor + 13 and 16 gives kCursor itself.
// Hiding the cursor drops both sprites, yet the mouse position is still copied.
TEST(PanelCursor, MouseCopiesAlwaysCursorUnlessHidden) {
  struct Case {
    u8 hidden;
    u16 second;
    std::vector<u32> sprites;
  };
  const std::vector<Case> cases = {
      {0, 0, {kCursor + 2}},
      {0, 3, {kCursor + 2, kCursor + 13}},
      {0, 16, {kCursor + 2, kCursor}},
      {1, 3, {}},
  };
  for (const Case& k : cases) {
    auto image = panel_image();
    ok(image.set_u16(mm::kMouseX, 300));
    ok(image.set_u16(mm::kMouseY, 200));
    ok(image.set_u16(mm::kCursorFrame, 2));
    ok(image.set_u8(mm::kCursorOutside, k.hidden));
    ok(image.set_u16(mm::kNovaCountdown, k.second));
    auto r = kit_renderer();
    Context c = context(r, image);
    ASSERT_TRUE(c.hud(false));
    EXPECT_EQ(c.u16(mm::kMouseCopyX).value(), 300);
    EXPECT_EQ(c.u16(mm::kMouseCopyY).value(), 200);
    EXPECT_EQ(named(c.observations(), "mouse_x_copia_u16").size(), 1u);
    std::vector<u32> sprites;
    // Counting just the pastes at the mouse position leaves out the counters and the rest of the
    // panel.
    for (const Paste& p : pastes(c.observations()))
      if (std::get<1>(p) == 300 && std::get<2>(p) == 200) sprites.push_back(std::get<0>(p));
    EXPECT_EQ(sprites, k.sprites);
  }
  auto image = panel_image();
  // With 17 the second sprite would lie before the cursor's first one, so the pass stops instead.
  ok(image.set_u16(mm::kNovaCountdown, 17));
  auto r = kit_renderer();
  Context c = context(r, image);
  EXPECT_EQ(c.hud(false).error(), Error::stop(0x417CFC, "second cursor count outside 0..16"));
}

TEST(PanelPass, DebugDisplayStops) {
  auto image = panel_image();
  ok(image.set_u8(mm::kFrameByte, 1));
  auto r = kit_renderer();
  Context c = context(r, image);
  EXPECT_EQ(c.hud(false).error(), Error::stop(0x417C7F, "AffDebug enabled"));
}

// --- Chrono dials ----------------------------------------------------------------------

constexpr u32 kShown = 7;
// Structure records are 276 bytes each. The raw offsets in the helpers below are relative to this
// record.
constexpr u32 kRecord = mm::kStructureTable + 276 * kShown;

// Structure 7 of player 0, of `type`, selected, with a lodged unit of type 9.
memory::MemoriaJogo dial_image(u8 type) {
  // A dial needs all of this: the structure selected, owned by the local player, of a type with
  // dials, and holding a unit. The bag has one place whose value 4 is the index of a unit record,
  // and that unit's type 9 counts as an occupant; the tests below undo these conditions one by
  // one.
  auto image = panel_image();
  ok(image.set_u16(mm::kSelectedStructures, kShown));
  ok(image.put(kRecord, ov_core::structure::kOwner, 0));
  ok(image.put(kRecord, ov_core::structure::kType, type));
  ok(image.put(kRecord + ov_core::structure::kBag.offset, ov_core::bag::kCapacity, 1));
  ok(image.set_u8(kRecord + ov_core::structure::kBag.offset + ov_core::bag::kCodes.offset, 1));
  ok(image.set_u16(kRecord + ov_core::structure::kBag.offset + ov_core::bag::kValues.offset, 4));
  ok(image.put(kKitUnits + 276 * 4, ov_core::unit::kType, 9));
  // The research duration, the divisor for the progress that `research` writes: progress 5 is 50
  // percent.
  ok(image.set_u16(mm::kNovaSteps, 10));
  return image;
}

// Only the flag and the progress live in the structure; the duration is the global word set in
// `dial_image`.
void research(memory::MemoriaJogo& image, u32 progress) {
  ok(image.set_u8(kRecord + 0x104, 1));
  ok(image.set_u32(kRecord + 0x108, progress));
}

// Recruitment progress runs in hundredths of the type's recruit time. With a time of 10, a
// progress of 500 is 500 / 10 = 50 percent. Unlike research, the duration comes from the unit
// type's record, so it is written here with the progress.
void recruit(memory::MemoriaJogo& image, u8 unit_type, u32 progress) {
  ok(image.set_u8(kRecord + 0x74, 1));
  ok(image.set_u8(kRecord + 0x7B, unit_type));
  ok(image.put(mm::unit_type_record(unit_type), ov_core::unit_type::kRecruitTime, 10));
  ok(image.set_u32(kRecord + 140, progress));
}

// Faces are sprites 7755 to 7787, and 7788 is the shadow. Shadows are collected first and faces
// after them, whatever the order of drawing, so expected lists here are grouped that way.
std::vector<Paste> dials(Context& c) {
  std::vector<Paste> out = pastes(c.observations(), "PasteOmbreCmp");
  for (const Paste& p : pastes(c.observations()))
    if (std::get<0>(p) >= 7755 && std::get<0>(p) <= 7788) out.push_back(p);
  return out;
}

// The face is 7755 + 32 * percent / 100: 50 percent gives 7755 + 16 = 7771, 100 percent gives
// 7787. Progress past the duration stays on that last face; without the limit, 13 of 10 would run
// past the faces.
TEST(ChronoDials, FacesFollowTheProgress) {
  // Research progress over a duration of 10: 0, 50, 100 and past 100 percent.
  const std::vector<std::pair<u32, u32>> cases = {{0, 7755}, {5, 7771}, {10, 7787}, {13, 7787}};
  for (const auto& [progress, face] : cases) {
    auto image = dial_image(20);
    research(image, progress);
    auto r = kit_renderer();
    Context c = context(r, image);
    // Research alone still takes the second place, 557 from the corner, although no recruitment
    // dial fills the first.
    ASSERT_TRUE(c.chrono(true, 557));
    EXPECT_EQ(dials(c), (std::vector<Paste>{{7788, 557, 0}, {face, 557, 0}})) << progress;
  }
}

// With the minimap shown, the dials go to the opposite side, inset by 32 pixels for a margin of 1:
// at the left edge x is 32, at the right edge 800 - 32 - 4 = 764. The second dial lies towards the
// middle. With the minimap hidden, the first dial stays at (0, 0) whatever the margin, and a
// margin of 1 turns the second dial's offset negative.
TEST(ChronoDials, CornersAwayFromTheMinimap) {
  struct Case {
    u8 minimap;
    u16 minimap_x;
    i8 margin;
    bool panel_visible;
    std::vector<Paste> expected;  // shadows, then faces
  };
  // Recruitment at 50 % and research at 0 %: the research dial beside it,
  // one dial width (4 in the kit) away from the corner, or, with the minimap
  // hidden, the panel's offset (557) away; when the trade's delivery dial
  // took the panel's place, one dial width away again.
  const std::vector<Case> cases = {
      {1, 660, 1, true, {{7788, 32, 32}, {7788, 36, 32}, {7771, 32, 32}, {7755, 36, 32}}},
      {1, 10, 1, true, {{7788, 764, 32}, {7788, 760, 32}, {7771, 764, 32}, {7755, 760, 32}}},
      {1, 660, 1, false, {{7788, 32, 32}, {7788, 36, 32}, {7771, 32, 32}, {7755, 36, 32}}},
      {0, 660, 0, true, {{7788, 0, 0}, {7788, 557, 0}, {7771, 0, 0}, {7755, 557, 0}}},
      {0, 660, 1, true, {{7788, 0, 0}, {7788, -557, 0}, {7771, 0, 0}, {7755, -557, 0}}},
      {0, 660, 0, false, {{7788, 0, 0}, {7788, 4, 0}, {7771, 0, 0}, {7755, 4, 0}}},
      {0, 660, 1, false, {{7788, 0, 0}, {7788, -4, 0}, {7771, 0, 0}, {7755, -4, 0}}},
  };
  for (const Case& k : cases) {
    auto image = dial_image(20);
    recruit(image, 3, 500);
    research(image, 0);
    ok(image.set_u8(mm::kMinimapShown, k.minimap));
    ok(image.set_u16(mm::kMinimapX, k.minimap_x));
    ok(image.set_u8(mm::kViewMargin, static_cast<u8>(k.margin)));
    auto r = kit_renderer();
    Context c = context(r, image);
    ASSERT_TRUE(c.chrono(k.panel_visible, 557));
    std::vector<Paste> got = dials(c);
    // Coordinates are compared as 16-bit signed words, so that a wrapped x such as 64979 reads as
    // the expected -557.
    for (Paste& p : got) std::get<1>(p) = static_cast<i16>(std::get<1>(p));
    EXPECT_EQ(got, k.expected) << int{k.minimap} << " " << k.minimap_x << " " << int{k.margin} << " "
                               << k.panel_visible;
  }
}

TEST(ChronoDials, WhatDrawsNoDialAndWhatStops) {
  // Gives both the number of dial pastes and the error, if any, so a case that draws nothing can
  // be told from one that stops. One dial counts as two pastes, its shadow and its face.
  const auto drawn = [](const memory::MemoriaJogo& image, bool visible = true) {
    auto r = kit_renderer();
    Context c = context(r, image);
    const render::Status s = c.chrono(visible, 557);
    if (!s) return std::make_pair(dials(c).size(), std::optional<Error>(s.error()));
    return std::make_pair(dials(c).size(), std::optional<Error>());
  };
  auto image = dial_image(20);
  research(image, 5);
  EXPECT_EQ(drawn(image).first, 2u);
  // Another owner, a type without dials, an empty structure: nothing.
  auto other = image;
  ok(other.put(kRecord, ov_core::structure::kOwner, 1));
  EXPECT_EQ(drawn(other).first, 0u);
  auto type3 = dial_image(3);
  research(type3, 5);
  EXPECT_EQ(drawn(type3).first, 0u);
  auto empty = image;
  // The unit remains in the bag; changing its type from 9 to 8 is enough for the structure to
  // count as empty.
  ok(empty.put(kKitUnits + 276 * 4, ov_core::unit::kType, 8));
  EXPECT_EQ(drawn(empty).first, 0u);
  // The hovered structure wins over the selection.
  auto hovered = image;
  // The selection still names the valid structure 7, so a stop on index 1000 proves that the
  // hovered word was the one used.
  ok(hovered.set_u16(mm::kStructureHovered, 1000));
  EXPECT_EQ(drawn(hovered).second, Error::stop(0x401D18, "AffChrono selected structure index"));
  // The research dial needs a duration.
  auto no_duration = image;
  // A zero duration is refused before the division by it.
  ok(no_duration.set_u16(mm::kNovaSteps, 0));
  EXPECT_EQ(drawn(no_duration).second, Error::stop(0x423EA8, "AffChrono research progress divisor"));
  // A lodge being left and a type 14 structure not healing end the call before any dial.
  auto lodge = dial_image(5);
  recruit(lodge, 3, 500);
  EXPECT_EQ(drawn(lodge).first, 2u);
  // The lodge drew its recruitment dial just above; these two bytes together are what suppress it.
  ok(lodge.set_u8(kRecord + 0x76, 7));
  ok(lodge.set_u8(kRecord + 0x75, 1));
  EXPECT_EQ(drawn(lodge).first, 0u);
}

// --- Minimap ---------------------------------------------------------------------------

memory::MemoriaJogo minimap_image(u16 x, u16 y) {
  // The map has the same 25 x 17 cells as the view, so by default the view's outline covers the
  // whole picture. Tests that want a smaller outline or another origin must enlarge the map as
  // well.
  auto image = panel_image();
  ok(image.set_u16(mm::kMinimapX, x));
  ok(image.set_u16(mm::kMinimapY, y));
  ok(image.set_u16(mm::kMinimapWidth, 128));
  ok(image.set_u16(mm::kMinimapHeight, 128));
  ok(image.set_u16(mm::kMapWidth, 25));
  ok(image.set_u16(mm::kMapHeight, 17));
  ok(image.set_u16(mm::kOriginX, 0));
  ok(image.set_u16(mm::kOriginY, 0));
  ok(image.set_u32(mm::kMinimapTerrain, kKitMinimap));
  // The picture: row r's pixels of colour 100 + r % 8, fogged (colour 2) on its right half.
  for (u32 row = 0; row < 128; ++row)
    for (u32 col = 0; col < 128; ++col) ok(image.set_u8(kKitMinimap + 128 * row + col, col < 64 ? 100 + row % 8 : 2));
  return image;
}

// The frame is one pixel wide around the 128-pixel picture: placed at 660, it runs from 660 to 789
// and the picture starts at 661. The first Box is that frame, the second the view outline. The
// outline's size is the view's share of the map: 25 of 50 columns is 25 * 128 / 50 = 64, so it
// ends at 661 + 64 = 725, and 17 of 34 rows likewise gives 461 + 64 = 525.
TEST(Minimap, FramePictureAndTheViewOutline) {
  const auto image = minimap_image(660, 460);
  auto r = kit_renderer();
  Context c = context(r, image);
  ASSERT_TRUE(c.minimap());
  const auto px = [&](u32 x, u32 y) { return r.surface()[800 * y + x]; };
  EXPECT_EQ(px(660, 460), 20);
  EXPECT_EQ(px(660, 589), 20);
  EXPECT_EQ(px(789, 460), 20);
  EXPECT_EQ(px(661 + 10, 461 + 127), 100 + 127 % 8);
  EXPECT_EQ(px(661 + 100, 461 + 50), 2) << "fog as the picture holds it";
  EXPECT_TRUE(named(c.observations(), "PasteBobCmp").empty()) << "the picture is copied unobserved";
  // The view covers the whole map: its outline lies from the picture's first pixel to the frame.
  const auto boxes = named(c.observations(), "Box");
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(std::vector<u32>(boxes[1].args.begin(), boxes[1].args.begin() + 6),
            (std::vector<u32>{661, 461, 789, 589, 1, 1}));
  EXPECT_EQ(px(661, 461), 1);
  // A view of 25 x 17 at (0, 0) on a map of 50 x 34: the upper left quarter.
  auto bigger = image;
  ok(bigger.set_u16(mm::kMapWidth, 50));
  ok(bigger.set_u16(mm::kMapHeight, 34));
  Context c2 = context(r, bigger);
  ASSERT_TRUE(c2.minimap());
  const auto boxes2 = named(c2.observations(), "Box");
  EXPECT_EQ(std::vector<u32>(boxes2[1].args.begin(), boxes2[1].args.begin() + 4),
            (std::vector<u32>{661, 461, 725, 525}));
}

// The far edge is the position plus 129, and it may reach 800 across and 600 down. 671 and 471
// meet that limit exactly and pass; 672 or 472 is one too many. A map height of zero is refused
// with the same error, as the outline is scaled by the map's size.
TEST(Minimap, GeometryOutsideTheSurfaceStops) {
  const Error refused = Error::stop(0x46A70C, "AffMiniMap outside captured geometry");
  auto r = kit_renderer();
  const auto at_edge = minimap_image(671, 471);
  EXPECT_TRUE(context(r, at_edge).minimap());
  for (const auto& [x, y] : std::vector<std::pair<u16, u16>>{{672, 460}, {660, 472}}) {
    const auto image = minimap_image(x, y);
    EXPECT_EQ(context(r, image).minimap().error(), refused);
  }
  auto no_map = minimap_image(660, 460);
  ok(no_map.set_u16(mm::kMapHeight, 0));
  EXPECT_EQ(context(r, no_map).minimap().error(), refused);
}

// --- Action icons ----------------------------------------------------------------------

void icon(memory::MemoriaJogo& image, u32 slot, u16 sprite, u16 kind, u16 value) {
  // A slot is three words: sprite, kind and value. Kind 2 shows the value as a count, kind 0 reads
  // it as a percentage for the grey mask.
  ok(image.set_u16(mm::kActionIcons + 6 * slot, sprite));
  ok(image.set_u16(mm::kActionIcons + 6 * slot + 2, kind));
  ok(image.set_u16(mm::kActionIcons + 6 * slot + 4, value));
}

// The event byte is left at zero, so the call succeeds without drawing even though slot 0 holds an
// icon. The other tests here set it first.
TEST(ActionIcons, DrawnOnlyWhenTheWholeScreenIs) {
  auto image = panel_image();
  icon(image, 0, 11100, 1, 0);
  auto r = kit_renderer();
  Context c = context(r, image);
  ASSERT_TRUE(c.action_icons());
  EXPECT_TRUE(c.observations().empty());
}

// Slots are 60 pixels apart from x 31, with the icon two pixels in. Counts are aligned right: the
// units digit is 46 pixels from the slot's edge and each higher digit 12 further left, so 105 in
// slot 3 (x 211) stands at 233, 245 and 257, with no leading zeros.
TEST(ActionIcons, SlotsArrowsCountsAndThePressedIcon) {
  auto image = panel_image();
  ok(image.set_u8(mm::kEventPending, 1));
  ok(image.set_u16(mm::kPressedSlot, 2));
  icon(image, 0, 11100, 2, 7);
  icon(image, 1, 11101, 2, 40);
  icon(image, 3, 11103, 2, 105);
  icon(image, 9, 11200, 0, 0);
  auto r = kit_renderer();
  Context c = context(r, image);
  ASSERT_TRUE(c.action_icons());
  const std::vector<Paste> expected = {
      {10677, 8, 547},                                                             // left arrow, empty
      {10679, 31, 547},  {11100, 33, 549},  {10800, 77, 582},                      // 7
      {10679, 91, 547},  {11101, 93, 549},  {10794, 125, 582}, {10786, 137, 582},  // 40
      {10675, 151, 547},                                                           // empty slot 2, pressed
      {10679, 211, 547}, {11103, 213, 549}, {10788, 233, 582}, {10786, 245, 582}, {10796, 257, 582},  // 105
      {10808, 272, 547},                                                                              // right arrow
  };
  EXPECT_EQ(pastes(c.observations()), expected);
  // The pressed arrows and slots.
  for (const auto& [pressed, left, right, selected] : std::vector<std::tuple<u16, u32, u32, bool>>{
           {8, 10809, 10808, false}, {9, 10807, 10810, false}, {1, 10807, 10808, true}}) {
    // A pressed arrow is its normal sprite plus 2, as 10807 becomes 10809. Pressing a filled slot
    // leaves the arrows alone and adds 10806 over its icon. Slot 8 is filled here, so the left
    // arrow changes from the empty 10677 to 10807.
    auto image2 = image;
    icon(image2, 8, 11200, 0, 0);
    ok(image2.set_u16(mm::kPressedSlot, pressed));
    Context c2 = context(r, image2);
    ASSERT_TRUE(c2.action_icons());
    const auto all = pastes(c2.observations());
    EXPECT_EQ(all.front(), (Paste{left, 8, 547}));
    EXPECT_EQ(all.back(), (Paste{right, 272, 547}));
    EXPECT_EQ(has(all, Paste{10806, 93, 549}), selected);
  }
}

// The mask is 10781 - 42 * percent / 100, so it counts down as progress grows: 50 percent gives
// 10781 - 21 = 10760. The greyed pixels come from the black-and-white table: 11100 & 0xFF is 92,
// and 92 ^ 1 is 93.
TEST(ActionIcons, ProgressMasksGreyTheIcon) {
  const std::vector<std::pair<u16, u32>> cases = {{0, 10781}, {50, 10760}, {100, 10739}};
  for (const auto& [percent, mask] : cases) {
    auto image = panel_image();
    ok(image.set_u8(mm::kEventPending, 1));
    icon(image, 1, 11100, 0, percent);
    auto r = kit_renderer();
    Context c = context(r, image);
    ASSERT_TRUE(c.action_icons());
    const auto calls = named(c.observations(), "PasteNoirBlancCmp");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].address, 0x45BF3Du);
    EXPECT_EQ(std::vector<u32>(calls[0].args.begin(), calls[0].args.begin() + 4), (std::vector<u32>{93, 549, mask, 0}));
    // The kit's icons and masks are 4 x 4 squares; its black-and-white table is p ^ 1.
    EXPECT_EQ(r.surface()[800 * 549 + 93], (11100 & 0xFF) ^ 1);
    EXPECT_EQ(r.surface()[800 * 552 + 96], (11100 & 0xFF) ^ 1);
    EXPECT_EQ(r.surface()[800 * 553 + 96], 0) << "below the mask";
  }
}

// A count must fit three digits, and the kind must be one the slots know. A percentage of 30000
// would put the mask at 10781 - 12600, below zero and outside the sprites.
TEST(ActionIcons, KindsAndValuesOutsideTheirRangesStop) {
  const std::vector<std::tuple<u16, u16, Error>> cases = {
      {2, 1000, Error::stop(0x417086, "AffZoneIconeAction counter outside 0..999")},
      {3, 0, Error::stop(0x417086, "AffZoneIconeAction slot kind outside 1.5")},
      {0, 30000, Error::stop(0x417086, "AffZoneIconeAction percent mask outside the catalog")},
  };
  for (const auto& [kind, value, error] : cases) {
    auto image = panel_image();
    ok(image.set_u8(mm::kEventPending, 1));
    icon(image, 0, 11100, kind, value);
    auto r = kit_renderer();
    Context c = context(r, image);
    EXPECT_EQ(c.action_icons().error(), error);
  }
}

// --- A whole frame -------------------------------------------------------------------

TEST(PanelPass, AWholeFrameWithThePanel) {
  // The minimap image starts with a map the size of the view at origin (0, 0). The origin and map
  // size are replaced below so that the view at (10, 20) lies inside the map and the marker cell
  // (12, 22) falls in view.
  auto image = minimap_image(660, 460);
  ok(image.set_u8(mm::kMinimapShown, 1));
  ok(image.set_u16(mm::kOriginX, 10));
  ok(image.set_u16(mm::kOriginY, 20));
  ok(image.set_u16(mm::kMapWidth, 100));
  ok(image.set_u16(mm::kMapHeight, 100));
  ok(image.set_u8(mm::kEventPending, 1));
  icon(image, 0, 11100, 2, 12);
  // The local player's first counter: 350 puts a 3 in the hundreds, sprite 10792 at (504, 557),
  // which the order check below looks up.
  ok(image.set_u16(mm::kPlayerStock + 4, 350));
  ok(image.set_u16(mm::kWork0, 25));
  ok(image.set_u16(mm::kMarker, 12 + 256 * 22));
  ok(image.set_u16(mm::kMouseX, 400));
  ok(image.set_u16(mm::kMouseY, 300));
  // Player 0 is allied with player 2, whose steady marker adds two player pastes to the target
  // marker's one.
  ok(image.set_u8(kKitPlayers + 6, 0b0100));
  // Kept to show that rendering leaves the image as it was, although the pass steps the marker and
  // copies the mouse position.
  const memory::MemoriaJogo before = image;
  auto r = kit_renderer();
  const auto out = r.render(image, true);
  ASSERT_TRUE(out) << out.error().debug();
  EXPECT_EQ(out->disposition, 0u) << (out->stop_text ? *out->stop_text : "");
  EXPECT_TRUE(image == before);
  const auto all = pastes(out->observations);
  // The counters, the icons, the panel frame, the cost row, in the pass's order; the cursor last.
  const auto at = [&](const Paste& p) { return std::find(all.begin(), all.end(), p) - all.begin(); };
  // A missing paste gets the index one past the end, so a left-hand one that was not drawn fails
  // its comparison.
  EXPECT_LT(at({10792, 504, 557}), at({10679, 31, 547}));
  EXPECT_LT(at({10679, 31, 547}), at({10680, 298, 547}));
  EXPECT_LT(at({10680, 298, 547}), at({10819, 299, 548}));
  EXPECT_EQ(all.back(), (Paste{kCursor, 400, 300}));
  EXPECT_EQ(named(out->observations, "PastePlayerCmp").size(), 3u) << "the marker and player 2's two sprites";
  EXPECT_EQ(r.surface()[800 * 300 + 400], kCursor & 0xFF);
  EXPECT_EQ(r.surface()[800 * 547 + 298], 10680 & 0xFF);
  // Column 700 is column 39 of the picture, in its unfogged left half, and row 461 is its first
  // row, above the view outline.
  EXPECT_EQ(r.surface()[800 * 461 + 700], 100 + 0 % 8) << "the minimap";
  EXPECT_EQ(r.surface()[800 * 5 + 5], 5) << "the view under the panel";
  EXPECT_EQ(named(out->observations, "alvo_animacao_u16").size(), 1u);
  EXPECT_EQ(out->render_kind, 1);
}

}  // namespace

}  // namespace render_panel_test
