// The town stage's type-20 structure picked out on the map: its icon list,
// which the rules fill when the structure comes into the player's hands,
// offers the nova (spell 5); the panel shows it and play goes on, and a click
// on it arms the nova once the structure has ended its progression.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "common/input_codes.hpp"
#include "input/host_input.hpp"
#include "state/memory_map.hpp"
#include "state/player.hpp"
#include "state/screen_records.hpp"
#include "state/spell_type_record.hpp"
#include "state/structure_record.hpp"
#include "support/stage_run.hpp"
#include "testkit/stage_structures.hpp"

namespace temple_panel_test {

namespace {

using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
namespace mm = ov_core::memory_map;
namespace hi = ov_core::host_input;
using ov_common::code;
using ov_common::WindowMessage;

constexpr u16 kTemple = 20;  // the stage's structure slot t holds its structure of type t
constexpr u32 kPickFrame = 3;
constexpr u32 kIconFrame = 6;
constexpr u32 kFrames = 40;
constexpr u8 kNova = ov_core::spell_type::kNova;
constexpr u16 kNovaSprite = 10730 + kNova;
constexpr u16 kEmpty = 10673;
constexpr u8 kIconsOfAStructure = 1;
constexpr u8 kProgressionEnded = 3;
constexpr u16 kModeNormal = 0, kModeNova = 13;
// The first icon's middle on the 800 x 600 screen.
constexpr u32 kIconX = 60, kIconY = 570;

struct Icon {
  u16 sprite, enabled, extra;
  bool operator==(const Icon&) const = default;
};

Icon icon_at(const MemoriaJogo& m, u32 slot) {
  const u32 at = mm::kActionIcons + ov_core::action_icon::kSize * slot;
  return {m.get(at, ov_core::action_icon::kSprite).value_or(0xDEAD),
          m.get(at, ov_core::action_icon::kKind).value_or(0xDEAD),
          m.get(at, ov_core::action_icon::kValue).value_or(0xDEAD)};
}

// One frame's host record: the pointer at (x, y), clicked there when asked.
class Pointer {
 public:
  hi::Record record(u32 x, u32 y, bool click) {
    hi::Record r;
    r.flags = hi::kFlagSounds | hi::kFlagCursor;
    r.x = x;
    r.y = y;
    messages_.clear();
    if (click) {
      const u32 at = (y << 16) | x;
      messages_ = {{code(WindowMessage::MouseMove), 0, at},
                   {code(WindowMessage::LeftDown), 1, at},
                   {code(WindowMessage::LeftUp), 0, at}};
      r.messages = messages_.data();
      r.message_count = static_cast<u32>(messages_.size());
    }
    return r;
  }

 private:
  std::vector<ov_core::player::InputMessage> messages_;
};

}  // namespace

TEST(TemplePanel, PickedOutOnTheMapItsPanelOffersTheNovaAndPlayGoesOn) {
  struct Case {
    const char* what;
    u8 progression;  // planted before play
    u16 mode;        // after the click on the nova's icon
  };
  const Case cases[] = {
      {"the progression under way: the click arms nothing", 1, kModeNormal},
      {"the progression ended: the click arms the nova", kProgressionEnded, kModeNova},
  };
  for (const Case& c : cases) {
    auto image = ov_test::synthetic_stage_structures_image();
    ASSERT_TRUE(image) << image.error().display();
    const u32 temple = *mm::structure_record(kTemple);
    ASSERT_TRUE(image->put(temple, ov_core::structure::kProgressionState, c.progression));
    // The view scrolled to show the structure's cell (a 1 x 1 footprint) away
    // from the view's edges, where the pointer would scroll the view; the
    // pointer goes to that cell wherever the start of play leaves the view.
    const u16 cell = image->get(temple, ov_core::structure::kCell).value_or(0);
    const u32 cx = cell % 256u, cy = cell / 256u;
    ASSERT_TRUE(image->set_u16(mm::kOriginX, static_cast<u16>(cx - 8u)));
    ASSERT_TRUE(image->set_u16(mm::kOriginY, static_cast<u16>(cy - 6u)));
    u32 x = 400, y = 300;
    Pointer pointer;
    const auto host = [&](u32 frame, u32 phase) {
      if (frame >= kIconFrame) return pointer.record(kIconX, kIconY, frame == kIconFrame && phase == 2);
      return pointer.record(x, y, frame == kPickFrame && phase == 2);
    };
    std::optional<MemoriaJogo> picked, clicked;
    const auto seen = [&](u32 frame, const MemoriaJogo& m) {
      if (frame == 1) {
        x = 32u * (cx - m.u16(mm::kOriginX).value_or(0)) + 16u;
        y = 32u * (cy - m.u16(mm::kOriginY).value_or(0)) + 16u;
      }
      if (frame == kPickFrame + 1) picked = m.clone();
      if (frame == kIconFrame + 1) clicked = m.clone();
    };
    const ov_test::StageRun run = ov_test::play_stage(std::move(*image), kFrames, host, seen);
    ASSERT_FALSE(run.error) << c.what << ": " << *run.error;
    ASSERT_TRUE(picked && clicked) << c.what;

    ASSERT_EQ(picked->u16(mm::kSelectedStructures).value_or(0xFFFF), kTemple) << c.what;
    EXPECT_EQ(picked->u8(mm::kPanelRedraw).value_or(0), kIconsOfAStructure) << c.what;
    // The nova first, offered (it asks nothing of the stock); nothing more.
    EXPECT_EQ(icon_at(*picked, 0), (Icon{kNovaSprite, 1, 0})) << c.what;
    for (u32 s = 1; s < 4; ++s) EXPECT_EQ(icon_at(*picked, s), (Icon{kEmpty, 1, 0})) << c.what << ", slot " << s;

    EXPECT_EQ(clicked->u16(mm::kInputMode).value_or(0xDEAD), c.mode) << c.what;
    if (c.mode == kModeNova) {
      EXPECT_EQ(clicked->u8(mm::kChosenSpell).value_or(0), kNova) << c.what;
    }
  }
}

}  // namespace temple_panel_test
