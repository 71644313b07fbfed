// Names of keys for the shortcuts editor, and the positions behind the key
// codes. The shortcuts keep the hardware-position codes of the Mac keyboard
// (0 is the key of A on a US layout, 36 Return); the keyboard reports Linux
// (evdev) codes, which stand for positions too, so one table maps the two.
// A few keys have fixed names ("Enter", "Espaço", the arrows); any other key
// is named by what the keyboard layout puts on it, in upper case, so the key
// of A reads "A" on a US layout and "Q" on a French one; keys that type
// nothing by their keyboard labels ("F1", "Home", "Page Down"). Layouts are compiled
// by libxkbcommon from their names (or from a keymap text the display
// server hands over), so no display is needed.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Ostvar/input/key_bindings.hpp"

struct xkb_keymap;
struct xkb_state;

namespace ostvar::input {

// The position's key code for a Linux key code, and back; none for a key
// with no place in the other table.
std::optional<u16> key_code_for_evdev(std::uint32_t evdev_code);
std::optional<std::uint32_t> evdev_for_key_code(u16 key_code);
// The same for an XKB key code (what X11 and Wayland report as the native
// scan code: the Linux code plus 8).
std::optional<u16> key_code_for_xkb(std::uint32_t xkb_keycode);

// The fixed name of a key ("Enter", "Enter numérico", "Esc", "Espaço", the
// arrows, "Delete", "⌫", "Tab"), or none.
std::optional<std::string_view> fixed_key_name(u16 key_code);

// The modifier set of the keys held: Shift, Ctrl, Alt, and the menu modifier.
Modifiers modifiers_held(bool shift, bool control, bool alt, bool menu);

class KeyNames {
 public:
  // No layout: fixed names only.
  KeyNames() = default;
  // A layout by its names ("us", "fr" with variant "" or "oss", ...); an
  // error text when libxkbcommon cannot compile it.
  static Result<KeyNames, std::string> from_layout(const std::string& layout, const std::string& variant = "");
  // A keymap in the text form the display server hands over.
  static Result<KeyNames, std::string> from_keymap_text(std::string_view text);

  // The key's name: its fixed name (F13 to F20 by position too), else the
  // character the layout gives it with no modifier held, in upper case (a
  // keypad key's with Num Lock on, followed by " numérico"), else the key's
  // label on a Brazilian keyboard ("Page Up", "Ctrl direito") or
  // libxkbcommon's name for it ("F1"); none without a layout, for a key
  // outside the table or a dead key.
  std::optional<std::string> label(u16 key_code) const;

 private:
  static Result<KeyNames, std::string> adopt(xkb_keymap* keymap);
  std::shared_ptr<xkb_keymap> keymap_;
  std::shared_ptr<xkb_state> state_;
};

}  // namespace ostvar::input
