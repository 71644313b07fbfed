#include "Ostvar/input/key_names.hpp"

#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <utility>

namespace ostvar::input {

namespace {

// Key positions: the shortcuts' code and the Linux (evdev) code of the same
// physical key. The key left of 1 and the extra key beside the left Shift of
// ISO keyboards follow their positions, not their legends.
struct Position {
  u16 key_code;
  std::uint32_t evdev;
};

constexpr Position kPositions[] = {
    {0, 30},     // A
    {1, 31},     // S
    {2, 32},     // D
    {3, 33},     // F
    {4, 35},     // H
    {5, 34},     // G
    {6, 44},     // Z
    {7, 45},     // X
    {8, 46},     // C
    {9, 47},     // V
    {10, 86},    // the extra key of ISO keyboards, beside the left Shift
    {11, 48},    // B
    {12, 16},    // Q
    {13, 17},    // W
    {14, 18},    // E
    {15, 19},    // R
    {16, 21},    // Y
    {17, 20},    // T
    {18, 2},     // 1
    {19, 3},     // 2
    {20, 4},     // 3
    {21, 5},     // 4
    {22, 7},     // 6
    {23, 6},     // 5
    {24, 13},    // =
    {25, 10},    // 9
    {26, 8},     // 7
    {27, 12},    // -
    {28, 9},     // 8
    {29, 11},    // 0
    {30, 27},    // ]
    {31, 24},    // O
    {32, 22},    // U
    {33, 26},    // [
    {34, 23},    // I
    {35, 25},    // P
    {36, 28},    // Return
    {37, 38},    // L
    {38, 36},    // J
    {39, 40},    // '
    {40, 37},    // K
    {41, 39},    // ;
    {42, 43},    // backslash
    {43, 51},    // ,
    {44, 53},    // /
    {45, 49},    // N
    {46, 50},    // M
    {47, 52},    // .
    {48, 15},    // Tab
    {49, 57},    // Space
    {50, 41},    // the key left of 1
    {51, 14},    // Backspace
    {53, 1},     // Escape
    {54, 126},   // right menu-modifier key (Super)
    {55, 125},   // left menu-modifier key (Super)
    {56, 42},    // left Shift
    {57, 58},    // Caps Lock
    {58, 56},    // left Alt
    {59, 29},    // left Control
    {60, 54},    // right Shift
    {61, 100},   // right Alt
    {62, 97},    // right Control
    {64, 187},   // F17
    {65, 83},    // keypad .
    {67, 55},    // keypad *
    {69, 78},    // keypad +
    {71, 69},    // keypad Clear (Num Lock)
    {72, 115},   // volume up
    {73, 114},   // volume down
    {74, 113},   // mute
    {75, 98},    // keypad /
    {76, 96},    // keypad Enter
    {78, 74},    // keypad -
    {79, 188},   // F18
    {80, 189},   // F19
    {81, 117},   // keypad =
    {82, 82},    // keypad 0
    {83, 79},    // keypad 1
    {84, 80},    // keypad 2
    {85, 81},    // keypad 3
    {86, 75},    // keypad 4
    {87, 76},    // keypad 5
    {88, 77},    // keypad 6
    {89, 71},    // keypad 7
    {90, 190},   // F20
    {91, 72},    // keypad 8
    {92, 73},    // keypad 9
    {93, 124},   // Yen
    {94, 89},    // Ro
    {95, 121},   // keypad comma
    {96, 63},    // F5
    {97, 64},    // F6
    {98, 65},    // F7
    {99, 61},    // F3
    {100, 66},   // F8
    {101, 67},   // F9
    {102, 123},  // Eisu (Hanja)
    {103, 87},   // F11
    {104, 122},  // Kana (Hangeul)
    {105, 183},  // F13
    {106, 186},  // F16
    {107, 184},  // F14
    {109, 68},   // F10
    {110, 127},  // context menu
    {111, 88},   // F12
    {113, 185},  // F15
    {114, 110},  // Help (Insert)
    {115, 102},  // Home
    {116, 104},  // Page Up
    {117, 111},  // forward Delete
    {118, 62},   // F4
    {119, 107},  // End
    {120, 60},   // F2
    {121, 109},  // Page Down
    {122, 59},   // F1
    {123, 105},  // left arrow
    {124, 106},  // right arrow
    {125, 108},  // down arrow
    {126, 103},  // up arrow
};

// XKB numbers keys as the Linux codes plus 8.
constexpr std::uint32_t kXkbOffset = 8;

struct FixedName {
  u16 key_code;
  std::string_view name;
};

constexpr FixedName kFixedNames[] = {
    {36, "Enter"}, {76, "Enter numérico"}, {53, "Esc"}, {49, "Espaço"}, {123, "←"}, {124, "→"}, {125, "↓"},
    {126, "↑"},    {117, "Delete"},        {51, "⌫"},   {48, "Tab"},
};

// Control characters name no key.
bool printable(std::uint32_t code_point) {
  return code_point >= 0x20 && code_point != 0x7F && !(code_point >= 0x80 && code_point < 0xA0);
}

// Keys that type nothing, by libxkbcommon's keysym names, as a Brazilian
// keyboard labels them; other such keys keep libxkbcommon's name ("F1").
struct SymbolName {
  std::string_view keysym;
  std::string_view name;
};

constexpr SymbolName kSymbolNames[] = {
    {"Home", "Home"},
    {"End", "End"},
    {"Prior", "Page Up"},
    {"Next", "Page Down"},
    {"Insert", "Insert"},
    {"Help", "Ajuda"},
    {"Menu", "Menu"},
    {"Shift_L", "Shift"},
    {"Shift_R", "Shift direito"},
    {"Control_L", "Ctrl"},
    {"Control_R", "Ctrl direito"},
    {"Alt_L", "Alt"},
    {"Alt_R", "Alt direito"},
    {"ISO_Level3_Shift", "Alt Gr"},
    {"Super_L", "Super"},
    {"Super_R", "Super direito"},
    {"Caps_Lock", "Caps Lock"},
    {"Num_Lock", "Num Lock"},
    {"XF86AudioRaiseVolume", "Aumentar volume"},
    {"XF86AudioLowerVolume", "Diminuir volume"},
    {"XF86AudioMute", "Sem som"},
    {"Hangul", "Hangul"},
    {"Hangul_Hanja", "Hanja"},
};

// Function keys past F12 by their positions: layouts give most of them
// multimedia symbols, while the key itself is labelled F13 to F20.
constexpr FixedName kFunctionKeys[] = {
    {105, "F13"}, {107, "F14"}, {113, "F15"}, {106, "F16"}, {64, "F17"}, {79, "F18"}, {80, "F19"}, {90, "F20"},
};

std::string keysym_name(xkb_keysym_t sym) {
  char name[64] = {};
  const int n = xkb_keysym_get_name(sym, name, sizeof name);
  if (n <= 0) return {};
  return std::string(name, std::min(static_cast<std::size_t>(n), sizeof name - 1));
}

std::string utf8_of(xkb_keysym_t sym) {
  char utf8[16] = {};
  const int written = xkb_keysym_to_utf8(sym, utf8, sizeof utf8);
  if (written <= 1) return {};  // the count includes the terminating zero
  return std::string(utf8, static_cast<std::size_t>(written - 1));
}

}  // namespace

std::optional<u16> key_code_for_evdev(std::uint32_t evdev_code) {
  for (const Position& p : kPositions) {
    if (p.evdev == evdev_code) return p.key_code;
  }
  return std::nullopt;
}

std::optional<std::uint32_t> evdev_for_key_code(u16 key_code) {
  for (const Position& p : kPositions) {
    if (p.key_code == key_code) return p.evdev;
  }
  return std::nullopt;
}

std::optional<u16> key_code_for_xkb(std::uint32_t xkb_keycode) {
  if (xkb_keycode < kXkbOffset) return std::nullopt;
  return key_code_for_evdev(xkb_keycode - kXkbOffset);
}

std::optional<std::string_view> fixed_key_name(u16 key_code) {
  for (const FixedName& f : kFixedNames) {
    if (f.key_code == key_code) return f.name;
  }
  return std::nullopt;
}

Modifiers modifiers_held(bool shift, bool control, bool alt, bool menu) {
  Modifiers m = 0;
  if (shift) m |= kShift;
  if (control) m |= kControl;
  if (alt) m |= kOption;
  if (menu) m |= kCommand;
  return m;
}

Result<KeyNames, std::string> KeyNames::adopt(xkb_keymap* keymap) {
  KeyNames names;
  names.keymap_ = std::shared_ptr<xkb_keymap>(keymap, xkb_keymap_unref);
  xkb_state* state = xkb_state_new(keymap);
  if (state == nullptr) return fail(std::string("cannot make a keyboard state for the layout"));
  names.state_ = std::shared_ptr<xkb_state>(state, xkb_state_unref);
  return names;
}

namespace {

// A context that reads neither the environment's layout names nor its
// include paths beyond the system's.
std::shared_ptr<xkb_context> new_context() {
  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
  if (context == nullptr) return nullptr;
  xkb_context_set_log_level(context, XKB_LOG_LEVEL_CRITICAL);
  return std::shared_ptr<xkb_context>(context, xkb_context_unref);
}

}  // namespace

Result<KeyNames, std::string> KeyNames::from_layout(const std::string& layout, const std::string& variant) {
  const auto context = new_context();
  if (!context) return fail(std::string("cannot start libxkbcommon"));
  xkb_rule_names names{};
  names.rules = "evdev";
  names.model = "pc105";
  names.layout = layout.c_str();
  names.variant = variant.c_str();
  names.options = "";
  xkb_keymap* keymap = xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (keymap == nullptr) {
    return fail("no keyboard layout \"" + layout + (variant.empty() ? "" : "(" + variant + ")") + "\"");
  }
  return adopt(keymap);
}

Result<KeyNames, std::string> KeyNames::from_keymap_text(std::string_view text) {
  const auto context = new_context();
  if (!context) return fail(std::string("cannot start libxkbcommon"));
  xkb_keymap* keymap = xkb_keymap_new_from_buffer(context.get(), text.data(), text.size(), XKB_KEYMAP_FORMAT_TEXT_V1,
                                                  XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (keymap == nullptr) return fail(std::string("the keymap text does not compile"));
  return adopt(keymap);
}

std::optional<std::string> KeyNames::label(u16 key_code) const {
  if (const auto fixed = fixed_key_name(key_code)) return std::string(*fixed);
  for (const FixedName& f : kFunctionKeys) {
    if (f.key_code == key_code) return std::string(f.name);
  }
  if (!state_) return std::nullopt;
  const auto evdev = evdev_for_key_code(key_code);
  if (!evdev) return std::nullopt;
  const xkb_keycode_t key = *evdev + kXkbOffset;
  // The state was never fed a key, so no modifier is held and no dead key is
  // pending; the first shift level of the first group answers.
  const xkb_keysym_t sym = xkb_state_key_get_one_sym(state_.get(), key);
  if (sym == XKB_KEY_NoSymbol) return std::nullopt;
  const std::string name = keysym_name(sym);
  if (name.rfind("dead_", 0) == 0) return std::nullopt;
  // A keypad key is named by what it types with Num Lock on (its second
  // level), so that it never reads as the main keyboard's key.
  if (name.rfind("KP_", 0) == 0) {
    const xkb_keysym_t* syms = nullptr;
    xkb_keysym_t typed = sym;
    if (xkb_keymap_key_get_syms_by_level(keymap_.get(), key, 0, 1, &syms) == 1 &&
        printable(xkb_keysym_to_utf32(syms[0]))) {
      typed = syms[0];
    }
    if (printable(xkb_keysym_to_utf32(typed))) return utf8_of(typed) + " numérico";
  }
  const xkb_keysym_t upper = xkb_keysym_to_upper(sym);
  if (printable(xkb_keysym_to_utf32(upper))) {
    std::string text = utf8_of(upper);
    if (text.empty()) return std::nullopt;
    return text;
  }
  for (const SymbolName& s : kSymbolNames) {
    if (s.keysym == name) return std::string(s.name);
  }
  // Function keys ("F1") and whatever else the layout names by libxkbcommon's name.
  if (name.empty() || name == "VoidSymbol") return std::nullopt;
  return name;
}

}  // namespace ostvar::input
