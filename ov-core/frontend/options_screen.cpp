/*
 * Runs a settings screen over the main or pause menu as a machine with two states. While closed,
 * input() watches one button and opens the screen when a press on it is released over it; while
 * open, it moves a focus over the rows and changes the values, telling the host through an Event.
 * Drawing works on a clone of the renderer and copies the pixels out at the end, so the caller's
 * renderer is left alone. Drawing and hit testing share the row positions and must change
 * together.
 */
#include "frontend/options_screen.hpp"

#include <algorithm>
#include <array>

#include "frontend/menus.hpp"
#include "frontend/screen_animations.hpp"
#include "render/render_text.hpp"
#include "state/game_modes.hpp"
#include "state/memory_map.hpp"

namespace ov_core::options_screen {

namespace {

namespace mm = memory_map;

constexpr u32 kSurface = render::kSurfaceSize;
constexpr i32 kWidth = static_cast<i32>(render::kSurfaceWidth);
// The rows stand where the game's menu items stand.
using screen_drawing::kTitleBottom;
using screen_drawing::kTitleTop;
constexpr i32 kFirstRowTop = screen_drawing::kFirstItemTop;
constexpr i32 kRowStep = screen_drawing::kItemStep;
constexpr i32 kRowHeight = screen_drawing::kItemHeight;
constexpr i32 kButtonMargin = 8;
constexpr u32 kMostMenuItems = menus::kItemRoom;
constexpr u8 kMostDifficulty = 2;
constexpr u8 kMostSpeed = 3;
// Bits 0 to 5. Bit 5 belongs to "back", which enabled() accepts whether or not the bit is set.
constexpr u8 kMostMask = 63;
constexpr u8 kTitle = kRows;  // the title's kind for text()

struct Fonts {
  u32 title, row, focused;
};

// Checks all three fonts before any is used, so a menu block that has not been set up gives an
// error instead of a bad bank number.
render::Result<Fonts> fonts(const MemoriaJogo& image) {
  OV_ASSIGN(const u8 title, image.u8(mm::kMenuFonts));
  OV_ASSIGN(const u8 row, image.u8(mm::kMenuFonts + 1));
  OV_ASSIGN(const u8 focused, image.u8(mm::kMenuFonts + 2));
  for (const u8 f : {title, row, focused}) {
    if (f < 1 || f > 6) return render::invalid("options: menu font outside banks 1..6");
  }
  return Fonts{title, row, focused};
}

// A mode that cannot be read counts as no menu, so callers see false and not an error.
bool over_menu(const MemoriaJogo& image) {
  const auto mode = image.u8(mm::kGameMode);
  return mode && (*mode == game_mode::kMainMenu || *mode == game_mode::kPauseMenu);
}

// The label's bytes and a NUL, as the text drawer takes them.
Bytes label(u8 language, u8 kind, const Values& values) {
  Bytes bytes = latin1(text(language, kind, values));
  bytes.push_back(0);
  return bytes;
}

// The place of a label `width` wide centred on the screen, 25 pixels high.
Box centred(i32 width, i32 top) {
  // On the 800-pixel screen a label 100 wide gives m = 350 and a box from 342 to 458. The box is a
  // full row step high, more than the text needs, so neighbouring rows leave no dead gap between
  // them.
  const i32 m = (kWidth - width) / 2;
  return Box{m - kButtonMargin, top, m + width + kButtonMargin, top + kRowStep};
}

// Right and bottom edges are outside, so a point on the border of two rows belongs to the lower
// one only.
bool inside(const Box& b, i32 x, i32 y) { return x >= b.left && x < b.right && y >= b.top && y < b.bottom; }

}  // namespace

// Each byte is widened to 64 bits before its shift; as an int, the shift by 32 would be undefined.
// Hotkeys 1, difficulty 2 and mask 63 pack to 0x3F00020001.
u64 pack(const Values& v) {
  return u64{v.modern_hotkeys} | u64{v.better_paths} << 8 | u64{v.difficulty} << 16 | u64{v.speed} << 24 |
         u64{v.enabled} << 32;
}

// The bytes fill Values by position, so its field order must stay that of pack(). The top three
// bytes of the input are ignored.
Values unpack(u64 packed) {
  const auto byte = [packed](int k) { return static_cast<u8>(packed >> (8 * k)); };
  return Values{byte(0), byte(1), byte(2), byte(3), byte(4)};
}

std::string text(u8 language, u8 kind, const Values& v) {
  const bool pt = language == kPortuguese;
  const auto with = [](const char* name, const char* value) { return std::string(name) + ": " + value; };
  const auto on_off = [pt](u8 on) { return pt ? (on != 0 ? "SIM" : "NÃO") : (on != 0 ? "ON" : "OFF"); };
  static constexpr std::array<const char*, 3> kDifficultyPt = {"FÁCIL", "NORMAL", "DIFÍCIL"};
  static constexpr std::array<const char*, 3> kDifficultyEn = {"EASY", "NORMAL", "HARD"};
  static constexpr std::array<const char*, 4> kSpeedPt = {"0,5x", "1x", "2x", "4x"};
  static constexpr std::array<const char*, 4> kSpeedEn = {"0.5x", "1x", "2x", "4x"};
  // Values may reach here unchecked; the limits keep the table lookups in bounds, so a difficulty
  // of 9 reads as the hardest.
  const u8 difficulty = std::min(v.difficulty, kMostDifficulty);
  const u8 speed = std::min(v.speed, kMostSpeed);
  switch (kind) {
    case kModernHotkeys:
      return with(pt ? "ATALHOS MODERNOS" : "MODERN HOTKEYS", on_off(v.modern_hotkeys));
    case kConfigureKeys:
      return pt ? "CONFIGURAR TECLAS" : "CONFIGURE KEYS";
    case kBetterPaths:
      return with(pt ? "CAMINHOS MELHORES" : "BETTER PATHS", on_off(v.better_paths));
    case kDifficulty:
      return with(pt ? "DIFICULDADE" : "DIFFICULTY", (pt ? kDifficultyPt : kDifficultyEn)[difficulty]);
    case kSpeed:
      return with(pt ? "VELOCIDADE" : "SPEED", (pt ? kSpeedPt : kSpeedEn)[speed]);
    case kBack:
      return pt ? "VOLTAR" : "BACK";
    default:
      return pt ? "OPÇÕES" : "OPTIONS";
  }
}

Bytes latin1(std::string_view utf8) {
  Bytes out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<u8>(utf8[i]);
    // The labels hold only characters below 256: one byte, or two whose
    // lead byte is 0xC2 or 0xC3.
    if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size()) {
      // Ç is 0xC3 0x87 in UTF-8: the low two bits of the lead give 0xC0, the low six of the next
      // byte give 0x07, together 0xC7.
      out.push_back(static_cast<u8>(((c & 0x03) << 6) | (static_cast<u8>(utf8[++i]) & 0x3F)));
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// The picture is copied once into a shared constant buffer, so copies of the Options share it.
render::Result<Options> Options::create(u64 packed, u8 language, ByteView background) {
  if (background.size() != kSurface) return render::invalid("options background must have 480000 indices");
  Options o;
  OV_TRY(o.set_values(packed));
  o.language_ = language;
  o.background_ = std::make_shared<const Bytes>(background.begin(), background.end());
  return o;
}

render::Status Options::set_values(u64 packed) {
  const Values v = unpack(packed);
  // Checked before anything is stored, so a refusal keeps the old values. The two switches have no
  // range check: any nonzero byte counts as on.
  if (v.difficulty > kMostDifficulty || v.speed > kMostSpeed || v.enabled > kMostMask) {
    return render::invalid("options values outside their ranges");
  }
  values_ = v;
  if (open_ && focus_ != kBack && !enabled(focus_)) focus_ = first_enabled();
  return {};
}

// Falls back to "back", which can always be chosen, so the focus has a valid row even with an
// empty mask.
u8 Options::first_enabled() const noexcept {
  for (u8 row = 0; row < kBack; ++row) {
    if (enabled(row)) return row;
  }
  return kBack;
}

void Options::close() noexcept { open_ = pressed_ = over_button_ = hover_lock_ = false; }

// The mode and the clock are read before any member changes, so a failure leaves the screen
// closed. The animation clock starts from the game's frame counter and then advances by the
// elapsed time of each input.
render::Status Options::open(const MemoriaJogo& image) {
  if (!over_menu(image)) return render::invalid("options open only over the main or pause menu");
  OV_ASSIGN(const u32 clock, image.u32(mm::kFrameCounter3));
  open_ = true;
  focus_ = first_enabled();
  clock_ = clock;
  button_latch_ = over_button_ = pressed_ = hover_lock_ = false;
  return {};
}

// The button takes the row just after the last item: with five items its top is 5 × 25 = 125
// pixels below the first row. It is measured in the item font even while drawn in the highlight
// font, so its box does not shift under the pointer.
render::Result<Box> Options::button_rect(const View& view) const {
  OV_ASSIGN(const Fonts f, fonts(view.image));
  OV_ASSIGN(const i32 width, render_text::text_width(view.renderer.assets(), label(language_, kTitle, values_), f.row));
  OV_ASSIGN(const u16 items, view.image.u16(mm::kMenuItemCount));
  if (items == 0 || items > kMostMenuItems) return render::invalid("options: menu item count leaves no button row");
  return centred(width, kFirstRowTop + kRowStep * items);
}

render::Result<bool> Options::overlay(const View& view, std::span<u8> surface) const {
  if (open_ || !over_menu(view.image)) return false;
  if (surface.size() < kSurface) return render::invalid("options overlay needs 480000 indices");
  OV_ASSIGN(const Box button, button_rect(view));
  OV_ASSIGN(const Fonts f, fonts(view.image));
  render::Renderer scratch = view.renderer.clone();
  // The text goes onto a copy of the caller's picture, which is replaced only after the drawing
  // succeeded.
  std::copy_n(surface.begin(), kSurface, scratch.surface_mut().begin());
  render::Context c(scratch, view.image, {});
  // Takes off the margins that centred() added, leaving the text exactly its measured width.
  OV_TRY(c.afftext(label(language_, kTitle, values_), button.left + kButtonMargin, button.top,
                   button.right - kButtonMargin, button.top + kRowHeight, over_button_ ? f.focused : f.row, 0, 0));
  std::copy_n(scratch.surface().begin(), kSurface, surface.begin());
  return true;
}

render::Status Options::draw(const View& view, std::span<u8> destination) const {
  if (!open_) return render::invalid("options screen is closed");
  if (destination.size() < kSurface) return render::invalid("options draw needs 480000 indices");
  OV_ASSIGN(const Fonts f, fonts(view.image));
  render::Renderer scratch = view.renderer.clone();
  std::copy(background_->begin(), background_->end(), scratch.surface_mut().begin());
  {
    render::Context loops(scratch, view.image, {});
    // The menu's bank serves the animations only; the labels below are drawn through a fresh
    // context that was not given it.
    loops.use_sprites(&view.menu.sprites());
    OV_TRY(screen_animations::paste_menu_loops(loops, clock_));
  }
  render::Context c(scratch, view.image, {});
  OV_TRY(c.afftext(label(language_, kTitle, values_), 0, kTitleTop, kWidth, kTitleBottom, f.title, 0, 0));
  for (u8 row = 0; row < kRows; ++row) {
    const i32 top = kFirstRowTop + kRowStep * row;
    const Bytes bytes = label(language_, row, values_);
    // A disabled row keeps its place, so the rows below do not move, and is drawn by the shadow
    // routine without ever taking the highlight font.
    if (!enabled(row)) {
      OV_TRY(c.afftext_shadow(bytes, 0, top, kWidth, top + kRowHeight, f.row));
      continue;
    }
    OV_TRY(c.afftext(bytes, 0, top, kWidth, top + kRowHeight, row == focus_ ? f.focused : f.row, 0, 0));
  }
  std::copy_n(scratch.surface().begin(), kSurface, destination.begin());
  return {};
}

// Acts on the focused row. Difficulty and speed step up and wrap, so that a single key or click
// can reach every value: speed goes 2, 3, 0, and difficulty 2 returns to 0.
Event Options::activate() {
  if (!enabled(focus_)) return Event::Nothing;
  switch (focus_) {
    case kModernHotkeys:
      values_.modern_hotkeys = values_.modern_hotkeys != 0 ? 0 : 1;
      return Event::ModernHotkeys;
    case kConfigureKeys:
      return Event::ConfigureKeys;
    case kBetterPaths:
      values_.better_paths = values_.better_paths != 0 ? 0 : 1;
      return Event::BetterPaths;
    case kDifficulty:
      values_.difficulty = static_cast<u8>((values_.difficulty + 1) % (kMostDifficulty + 1));
      return Event::Difficulty;
    case kSpeed:
      values_.speed = static_cast<u8>((values_.speed + 1) % (kMostSpeed + 1));
      return Event::Speed;
    default:
      close();
      return Event::Closed;
  }
}

// Unlike activate(), stops at the ends: speed 3 with +1 stays 3 and reports Nothing. The switches
// flip whatever the sign of delta. Whether the row is enabled is not checked here.
Event Options::change(u8 kind, i32 delta) {
  const auto clamp = [delta](u8& value, u8 most) {
    const u8 before = value;
    value = static_cast<u8>(std::clamp<i32>(value + delta, 0, most));
    return value != before;
  };
  switch (kind) {
    case kModernHotkeys:
      values_.modern_hotkeys = values_.modern_hotkeys != 0 ? 0 : 1;
      return Event::ModernHotkeys;
    case kBetterPaths:
      values_.better_paths = values_.better_paths != 0 ? 0 : 1;
      return Event::BetterPaths;
    case kDifficulty:
      return clamp(values_.difficulty, kMostDifficulty) ? Event::Difficulty : Event::Nothing;
    case kSpeed:
      return clamp(values_.speed, kMostSpeed) ? Event::Speed : Event::Nothing;
    default:
      return Event::Nothing;
  }
}

// Skips disabled rows and does not wrap; "back" is always enabled, so the search ends there at the
// latest, and from "back" the focus stays.
void Options::step() {
  for (u8 row = static_cast<u8>(focus_ + 1); row < kRows; ++row) {
    if (enabled(row)) {
      focus_ = row;
      return;
    }
  }
}

render::Result<Outcome> Options::input(const View& view, const Input& in) {
  return open_ ? input_open(view, in) : input_closed(view, in);
}

render::Result<Outcome> Options::input_closed(const View& view, const Input& in) {
  constexpr Outcome kNotMine{false, Event::Nothing};
  if (!over_menu(view.image)) {
    button_latch_ = over_button_ = false;
    return kNotMine;
  }
  OV_ASSIGN(const Box button, button_rect(view));
  const bool over = inside(button, in.x, in.y);
  over_button_ = over;
  if (in.release) {
    const bool latched = button_latch_;
    button_latch_ = false;
    // A release counts only when the input also has button set and an earlier press was latched.
    // The latch is cleared first, so each press can open the screen once at most.
    if (!in.button || !latched) return kNotMine;
    // Dragged off the button: the click is dropped, but still consumed because its press was.
    if (!over) return Outcome{true, Event::Nothing};
    OV_TRY(open(view.image));
    // The pointer still rests where it clicked, perhaps on a row. Without the lock that row would
    // take the focus from the first enabled one before the pointer moved.
    hover_lock_ = true;
    hover_x_ = in.x;
    hover_y_ = in.y;
    return Outcome{true, Event::Opened};
  }
  if (in.button) {
    if (over && !button_latch_) {
      button_latch_ = true;
      return Outcome{true, Event::Nothing};
    }
    return kNotMine;
  }
  button_latch_ = false;
  return kNotMine;
}

// Every row is measured in the highlight font, whichever has the focus, so the boxes stay the same
// size as the focus moves. Disabled rows are never hit.
render::Result<std::optional<u8>> Options::hit(const View& view, i32 x, i32 y) const {
  OV_ASSIGN(const Fonts f, fonts(view.image));
  for (u8 row = 0; row < kRows; ++row) {
    OV_ASSIGN(const i32 width,
              render_text::text_width(view.renderer.assets(), label(language_, row, values_), f.focused));
    if (enabled(row) && inside(centred(width, kFirstRowTop + kRowStep * row), x, y)) return std::optional<u8>(row);
  }
  return std::optional<u8>();
}

// Hovering is settled first, so Enter acts on the row now under the pointer. Then the first
// matching request wins, in the order escape, enter, previous, next, change, mouse. Every input is
// consumed, which keeps the game's menu underneath from reacting.
render::Result<Outcome> Options::input_open(const View& view, const Input& in) {
  clock_ += in.elapsed;
  OV_ASSIGN(const std::optional<u8> hit_row, hit(view, in.x, in.y));
  if (hover_lock_ && (in.x != hover_x_ || in.y != hover_y_)) hover_lock_ = false;
  if (!hover_lock_ && hit_row) focus_ = *hit_row;
  const u8 h = hit_row.value_or(kBack);
  if (in.escape) {
    close();
    return Outcome{true, Event::Closed};
  }
  if (in.enter) return Outcome{true, activate()};
  if (in.previous) {
    // The test comes before the decrement, so from row 3 the body sees 2, 1, 0, and from row 0 it
    // does not run.
    for (u8 row = focus_; row-- > 0;) {
      if (enabled(row)) {
        focus_ = row;
        break;
      }
    }
    return Outcome{true, Event::Nothing};
  }
  if (in.next) {
    step();
    return Outcome{true, Event::Nothing};
  }
  if (in.decrease || in.increase) {
    // Decrease wins when both are set.
    const i32 delta = in.decrease ? -1 : 1;
    if (focus_ == kConfigureKeys || focus_ == kBack) return Outcome{true, Event::Nothing};
    return Outcome{true, change(focus_, delta)};
  }
  if (in.button && !in.release) {
    // Only the first input of a held button records its row; later ones must not overwrite where
    // the press began.
    if (!pressed_) {
      pressed_ = true;
      pressed_hit_ = hit_row.has_value();
      pressed_row_ = h;
    }
    return Outcome{true, Event::Nothing};
  }
  if (in.button && in.release) {
    // A click needs press and release on the same row. Since h is "back" when no row is hit,
    // pressed_hit_ and hit_row are needed to keep a click on empty space from closing the screen.
    const bool was_hit = pressed_ && pressed_hit_;
    pressed_ = false;
    if (was_hit && hit_row && pressed_row_ == h) {
      // The hover lock may have kept the focus on another row, and activate() works on the focus.
      focus_ = h;
      return Outcome{true, activate()};
    }
    return Outcome{true, Event::Nothing};
  }
  // With the button up and no release seen, a remembered press is dropped so that it cannot pair
  // with a later release.
  pressed_ = false;
  return Outcome{true, Event::Nothing};
}

}  // namespace ov_core::options_screen
