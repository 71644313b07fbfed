// The panel pass: everything drawn over the game view and in the bottom
// panel at the end of a frame of a running mission — the resource counters,
// the action icons, the placement ghost, the target marker of the last order,
// the market panel, the minimap, the chrono dials, the panel frame, the cost
// row, the tooltip, the event panel, the message box, the other players'
// markers and the mouse cursor.
#include <algorithm>
#include <string>

#include "economy/economy_routines.hpp"
#include "input/screen_steps.hpp"
#include "render/render.hpp"
#include "render/render_internal.hpp"
#include "render/render_panel.hpp"
#include "state/memory_map.hpp"
#include "state/player_records.hpp"

namespace ov_core::render {

namespace mm = memory_map;
namespace fe = economy;

namespace {

// Where the panel pass reports what it does not reproduce.

// Panel sprites.
constexpr ov_core::u32 kPanelFrame = 10680;
using panel::digit;
using panel::kBlankDigit;
constexpr ov_core::u32 kThousandMark = 10812;
constexpr ov_core::u32 kCostSeparator = 10821;
constexpr ov_core::u32 kCostIcon1 = 10819;
constexpr ov_core::u32 kCostIcon2 = 10820;
constexpr ov_core::u32 kCostIcon3 = 10818;
constexpr ov_core::u32 kCostIcon4 = 10822;
constexpr ov_core::u32 kPlayerFlag = 11027;
constexpr ov_core::u32 kPlayerFlagAnimation = 11028;  // + half-rate counter mod 8
constexpr ov_core::u16 kFirstMarker = 0x1E03;
constexpr ov_core::u16 kLastMarker = 0x1E09;
constexpr ov_core::u16 kMarkerDone = 0x1E0A;
constexpr ov_core::u16 kNoCell = 0xFFFF;

constexpr i32 kCounterX[3] = {492, 540, 588};
constexpr i32 kDigitY = 557;
constexpr i32 kMarkY = 548;
constexpr i32 kDigitStep = 12;

// A panel sprite pasted plain over the whole screen.
using panel::paste;

// One resource counter: thousand marks above, then hundreds, tens and units,
// with the leading zeros blank unless their digit is rolling.
Status counter(Context& c, i32 x, ov_core::u16 amount, ov_core::u8 rolling) {
  bool leading = true;
  const ov_core::u32 thousands = amount / 1000u;
  if (thousands == 0) {
    if ((rolling & 8) != 0) leading = false;
  } else {
    for (ov_core::u32 j = 0; j < std::min<ov_core::u32>(thousands, 4); ++j)
      OV_TRY(paste(c, x + kDigitStep + 8 * static_cast<i32>(j), kMarkY, kThousandMark));
    leading = false;
  }
  const ov_core::u32 digits[2] = {amount / 100u % 10u, amount / 10u % 10u};
  for (ov_core::u32 k = 0; k < 2; ++k) {
    const ov_core::u32 bit = (rolling >> (2 - k)) & 1u;
    const i32 at = x + kDigitStep * static_cast<i32>(k + 1);
    if (leading && digits[k] == 0 && bit == 0) {
      OV_TRY(paste(c, at, kDigitY, kBlankDigit));
      continue;
    }
    OV_TRY(paste(c, at, kDigitY, digit(digits[k]) + bit));
    leading = false;
  }
  return paste(c, x + 3 * kDigitStep, kDigitY, digit(amount % 10u) + (rolling & 1u));
}

Status resource_counters(Context& c, ov_core::u32 player) {
  for (ov_core::u32 k = 0; k < 3; ++k) {
    const ov_core::u32 record = mm::kPlayerStock + stock::kPlayerSize * player + stock::kSlotSize * k;
    OV_ASSIGN(const ov_core::u16 amount, c.get(record, stock::kShown));
    OV_ASSIGN(const ov_core::u8 rolling, c.get(record, stock::kRolling));
    OV_TRY(counter(c, kCounterX[k], amount, rolling));
  }
  return {};
}

// The target marker of the last order: one animation step every second
// frame, then removed. Its x is the word the panel carries on.
Result<std::optional<ov_core::u16>> target_marker(Context& c, ov_core::u32 player) {
  OV_ASSIGN(const ov_core::u16 target, c.u16(mm::kMarker));
  if (target == kNoCell) return std::optional<ov_core::u16>{};
  OV_ASSIGN(ov_core::u16 sprite, c.u16(mm::kMarkerFrame));
  if (sprite < kFirstMarker || sprite > kLastMarker)
    return stop(screen_steps::kMarkerSite, "target marker outside captured animation IDs 0x1e03..0x1e09");
  OV_ASSIGN(const ov_core::u32 frame, c.u32(mm::kFrameCounter));
  if ((frame & 1u) == 0) {
    ++sprite;
    OV_TRY(c.put_u16("alvo_animacao_u16", mm::kMarkerFrame, sprite));
  }
  OV_ASSIGN(const ov_core::u16 origin_x, c.u16(mm::kOriginX));
  OV_ASSIGN(const ov_core::u16 origin_y, c.u16(mm::kOriginY));
  const i32 x = s16(32 * (i64{target & 0xFF} - origin_x) + 12);
  const i32 y = s16(32 * (i64{target >> 8} - origin_y) + 12);
  OV_TRY(c.bob(x, y, sprite, 1, 1, player));
  if (sprite == kMarkerDone) {
    OV_TRY(c.put_u16("alvo_animacao_u16", mm::kMarkerFrame, kFirstMarker));
    OV_TRY(c.put_u16("alvo_celula_u16", mm::kMarker, kNoCell));
  }
  return std::optional<ov_core::u16>{static_cast<ov_core::u16>(x)};
}

// The cost of the hovered action: the spell cost alone, else up to two of
// the other three.
Status cost_rows(Context& c) {
  OV_ASSIGN(const ov_core::u16 spell, c.u16(mm::kWork3));
  if (spell != 0) return c.info_row(spell, kCostIcon4, 548);
  OV_ASSIGN(const ov_core::u16 first, c.u16(mm::kWork0));
  OV_ASSIGN(const ov_core::u16 second, c.u16(mm::kWork1));
  OV_ASSIGN(const ov_core::u16 third, c.u16(mm::kWork2));
  if (first != 0) OV_TRY(c.info_row(first, kCostIcon1, 548));
  if (second != 0) return c.info_row(second, kCostIcon2, 574);
  if (third != 0) return c.info_row(third, kCostIcon3, 574);
  return {};
}

// The other players' markers in the bottom right corner of the view: steady
// for an ally, blinking every 10 frames while a proposal of theirs waits.
Status player_markers(Context& c, ov_core::u32 local) {
  OV_ASSIGN(const ov_core::u32 records, c.u32(mm::kPlayerRecordsCurrent));
  ov_core::u8 allies = 0;
  if (local <= 4) {
    OV_ASSIGN(allies, c.get(records + alliance::kSize * local, alliance::kAllies));
  }
  OV_ASSIGN(const ov_core::u32 frame, c.u32(mm::kFrameCounter));
  OV_ASSIGN(const ov_core::u32 half_rate, c.u32(mm::kFrameCounter2));
  OV_ASSIGN(const ov_core::u16 view_w, c.u16(mm::kViewWidth));
  OV_ASSIGN(const ov_core::u16 view_h, c.u16(mm::kViewHeight));
  OV_ASSIGN(const ov_core::u8 margin_byte, c.u8(mm::kViewMargin));
  const i64 margin = static_cast<i8>(margin_byte);
  for (ov_core::u32 i = 0; i < 4; ++i) {
    if (i == local) continue;
    bool shown = local <= 4 && ((allies >> i) & 1u) != 0;
    if (!shown) {
      OV_ASSIGN(const ov_core::u32 proposal, c.u32(mm::kAllianceContact + 16 * local + 4 * i));
      shown = proposal != 0 && (frame / 10) % 2 == 0;
    }
    if (!shown) continue;
    const i32 x = s16((i64{view_w} - margin) * 32 - 112 + 20 * i64{i});
    const i32 y = s16((i64{view_h} - margin - 1) * 32);
    OV_TRY(c.bob(x, y, kPlayerFlag, 1, 1, i));
    OV_TRY(c.bob(x, y, kPlayerFlagAnimation + half_rate % 8, 1, 1, i));
  }
  return {};
}

// The mouse copies, then the cursor and the second cursor over it.
Status cursor(Context& c) {
  OV_ASSIGN(const ov_core::u16 mouse_x, c.u16(mm::kMouseX));
  OV_ASSIGN(const ov_core::u16 mouse_y, c.u16(mm::kMouseY));
  OV_TRY(c.put_u16("mouse_x_copia_u16", mm::kMouseCopyX, mouse_x));
  OV_TRY(c.put_u16("mouse_y_copia_u16", mm::kMouseCopyY, mouse_y));
  OV_ASSIGN(const ov_core::u8 hidden, c.u8(mm::kCursorOutside));
  if (hidden != 0) return {};
  OV_ASSIGN(const ov_core::u16 base, c.u16(mm::kCursorShape));
  OV_ASSIGN(const ov_core::u16 offset, c.u16(mm::kCursorFrame));
  OV_TRY(c.bob(mouse_x, mouse_y, ov_core::u32{base} + offset, 1, 0, 0));
  OV_ASSIGN(const ov_core::u16 second, c.u16(mm::kNovaCountdown));
  if (second == 0) return {};
  if (second > 16) return stop(kSecondCursor, "second cursor count outside 0..16");
  return c.bob(mouse_x, mouse_y, ov_core::u32{base} - second + 16, 1, 0, 0);
}

}  // namespace

Result<Context::PanelCarry> Context::hud_carry() {
  PanelCarry carry;
  OV_ASSIGN(const ov_core::u8 local, u8(mm::kLocalPlayer));
  OV_TRY(resource_counters(*this, local));
  OV_ASSIGN(const ov_core::u8 force, u8(mm::kEventPending));
  carry.word = force == 0 ? 557 : 272;
  OV_TRY(action_icons());
  // The ghost of a building being placed, while the mouse is over the view.
  OV_ASSIGN(const ov_core::u16 mouse_x, u16(mm::kMouseX));
  OV_ASSIGN(const ov_core::u16 mouse_y, u16(mm::kMouseY));
  OV_ASSIGN(const ov_core::u16 view_w, u16(mm::kViewWidth));
  OV_ASSIGN(const ov_core::u16 view_h, u16(mm::kViewHeight));
  OV_ASSIGN(const ov_core::u16 pointer_mode, u16(mm::kInputMode));
  if (mouse_x <= ov_core::u32{view_w} * 32 && mouse_y <= ov_core::u32{view_h} * 32 && pointer_mode == 3) {
    OV_ASSIGN(carry.word, placement());
  }
  OV_ASSIGN(const std::optional<ov_core::u16> marker_x, target_marker(*this, local));
  if (marker_x) carry.word = *marker_x;
  // The local player's trade.
  OV_ASSIGN(const ov_core::u8 trade, u8(mm::kTradeState + local));
  if (trade == 1 || trade == 2) carry.word = 599;
  if (trade == 3) carry.word = static_cast<ov_core::u16>((carry.word & 0xFF00u) | local);
  if (trade == 4) carry.visible = false;
  return carry;
}

Result<Context::PanelCarry> Context::hud_to_minimap() {
  OV_ASSIGN(PanelCarry carry, hud_carry());
  OV_ASSIGN(const ov_core::u8 local, u8(mm::kLocalPlayer));
  OV_TRY(market(local));
  OV_ASSIGN(const ov_core::u8 minimap_shown, u8(mm::kMinimapShown));
  if (minimap_shown != 0) {
    OV_TRY(minimap());
    carry.visible = false;
  }
  return carry;
}

Status Context::hud_to_chrono() {
  OV_ASSIGN(const PanelCarry carry, hud_to_minimap());
  return chrono(carry.visible, carry.word);
}

Status Context::hud(bool draw_event) {
  OV_TRY(hud_to_chrono());
  OV_TRY(paste(*this, 298, 547, kPanelFrame));
  OV_TRY(cost_rows(*this));
  OV_ASSIGN(const ov_core::u32 text, u32(mm::kHoverText));
  if (text != 0) OV_TRY(tooltip());
  OV_ASSIGN(const ov_core::u8 debug, u8(mm::kFrameByte));
  if (debug != 0) return stop(kAffDebug, "AffDebug enabled");
  if (draw_event) OV_TRY(event_affiche());
  OV_TRY(message_box());
  OV_ASSIGN(const ov_core::u8 local, u8(mm::kLocalPlayer));
  OV_TRY(player_markers(*this, local));
  return cursor(*this);
}

Status Context::info_row(ov_core::u16 value, ov_core::u32 icon, i32 y) {
  if (value >= 10000) return stop(kAffZoneInfo, "AffZoneInfo cost counter exceeds 9999");
  OV_TRY(paste(*this, 299, y, icon));
  OV_TRY(paste(*this, 327, y + 4, kCostSeparator));
  // Without leading zeros; a single digit keeps a blank place before it.
  const ov_core::u32 places = value >= 1000 ? 4 : value >= 100 ? 3 : 2;
  ov_core::u32 divisor = places == 4 ? 1000 : places == 3 ? 100 : 10;
  for (ov_core::u32 k = 0; k < places; ++k, divisor /= 10) {
    const i32 x = 328 + kDigitStep * static_cast<i32>(k);
    if (k == 0 && value < 10) {
      OV_TRY(paste(*this, x, y + 5, kBlankDigit));
      continue;
    }
    OV_TRY(paste(*this, x, y + 5, digit(value / divisor % 10)));
  }
  return {};
}

}  // namespace ov_core::render
