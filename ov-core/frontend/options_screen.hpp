// The options screen the engine adds to the front end, drawn in the style of
// the game's menus: an "OPÇÕES" button under the items of the main menu or
// the pause menu and, once it is clicked, a screen of six rows (modern
// hotkeys, configure keys, better paths, difficulty, speed, back) over the
// title picture with the main menu's animations. The screen reads the menu
// block for its fonts and the place of its button and never writes the game's
// memory; the host keeps the values it reports.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "frontend/menu_sprites.hpp"
#include "frontend/screen_drawing.hpp"
#include "render/render.hpp"
#include "state/memory.hpp"
#include "util/bytes.hpp"

namespace ov_core::options_screen {

using memory::MemoriaJogo;

// What an input did.
enum class Event : u8 {
  ModernHotkeys = 0,  // toggled
  BetterPaths = 2,    // toggled
  Difficulty = 3,     // changed
  Speed = 4,          // changed
  Nothing = 6,
  Opened = 7,
  ConfigureKeys = 9,  // the host's key editor is asked for
  Closed = 10,
};

// The rows, each of its own kind.
enum Row : u8 { kModernHotkeys = 0, kConfigureKeys = 1, kBetterPaths = 2, kDifficulty = 3, kSpeed = 4, kBack = 5 };
inline constexpr u8 kRows = 6;

struct Values {
  u8 modern_hotkeys = 0;  // 0 or 1
  u8 better_paths = 0;    // 0 or 1
  u8 difficulty = 0;      // 0 to 2
  u8 speed = 0;           // 0 to 3
  u8 enabled = 0;         // bit k: row k (0..4) can be chosen; at most 63
  friend bool operator==(const Values&, const Values&) = default;
};
// Byte 0 modern hotkeys, 1 better paths, 2 difficulty, 3 speed, 4 the mask.
u64 pack(const Values& values);
Values unpack(u64 packed);

// The language byte: 0 Portuguese, any other value English.
inline constexpr u8 kPortuguese = 0;

// The label of a row (with its value) or, for kind kRows, the title, in UTF-8.
std::string text(u8 language, u8 kind, const Values& values);
// A label as the fonts take it: each character the byte of its code point.
Bytes latin1(std::string_view utf8);

// One input of the host: the pointer, the time since the last input (added
// to the animation clock) and the keys and button edges.
struct Input {
  i32 x = 0;
  i32 y = 0;
  u32 elapsed = 0;
  bool enter = false;
  bool previous = false;  // previous row
  bool next = false;      // next row
  bool escape = false;
  bool decrease = false;
  bool increase = false;
  bool button = false;   // the left button is down
  bool release = false;  // the left button was released
};

// Whether the input belongs to the options screen (it must then not reach
// the game's menu), and what it did.
struct Outcome {
  bool consumed = false;
  Event event = Event::Nothing;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

// What the screen sees of the front end: its memory, the renderer whose
// fonts it draws with and the MENU bank of the animations.
struct View {
  const MemoriaJogo& image;
  const render::Renderer& renderer;
  const menu_sprites::Bank& menu;
};

// Rectangles in screen pixels, as the menus use them.
using screen_drawing::Box;

class Options {
 public:
  // Closed, focus on the first row, clock 0. The background is the 800 x 600
  // title picture.
  static render::Result<Options> create(u64 packed, u8 language, ByteView background);

  // Stores the values; an open screen whose focused row is no longer enabled
  // moves the focus to the first enabled row, or to "back".
  render::Status set_values(u64 packed);
  // Opens the screen over the main menu or the pause menu.
  render::Status open(const MemoriaJogo& image);
  render::Result<Outcome> input(const View& view, const Input& in);
  // Draws the open screen into `destination` (800 x 600).
  render::Status draw(const View& view, std::span<u8> destination) const;
  // Draws the options button over the game's menu; false when it is not
  // shown (the screen is open, or no menu that has the button is current).
  render::Result<bool> overlay(const View& view, std::span<u8> surface) const;
  // The button's rectangle under the game menu's last item.
  render::Result<Box> button_rect(const View& view) const;

  // The row operations of the input.
  Event activate();
  Event change(u8 kind, i32 delta);
  void step();

  const Values& values() const noexcept { return values_; }
  u8 language() const noexcept { return language_; }
  bool is_open() const noexcept { return open_; }
  // Closed, the pointer and click state cleared; the focus and values stay.
  void close() noexcept;
  u8 focus() const noexcept { return focus_; }
  u32 clock() const noexcept { return clock_; }

 private:
  Options() = default;
  bool enabled(u8 row) const noexcept { return row == kBack || (values_.enabled >> row & 1) != 0; }
  u8 first_enabled() const noexcept;
  render::Result<Outcome> input_closed(const View& view, const Input& in);
  render::Result<Outcome> input_open(const View& view, const Input& in);
  // The row under (x, y), when one is.
  render::Result<std::optional<u8>> hit(const View& view, i32 x, i32 y) const;

  Values values_;
  u8 language_ = kPortuguese;
  std::shared_ptr<const Bytes> background_;
  bool open_ = false;
  u8 focus_ = 0;
  u32 clock_ = 0;
  bool pressed_ = false;
  bool pressed_hit_ = false;
  u8 pressed_row_ = 0;
  bool hover_lock_ = false;
  i32 hover_x_ = 0;
  i32 hover_y_ = 0;
  bool button_latch_ = false;
  bool over_button_ = false;
};

}  // namespace ov_core::options_screen
