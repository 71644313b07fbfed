// The key codes of the key-bindings file name keys by their position on the
// keyboard (36 Return, 49 Space, 18 the "1" of the main row ...). Linux
// reports positions as evdev scan codes; this maps one to the other.
#pragma once

#include <cstdint>
#include <optional>

namespace ostvar::input {

// The key code at the position of evdev scan code `scan`, or none for a key
// the bindings have no code for.
std::optional<std::uint16_t> key_code_of_scan(std::uint32_t scan);

}  // namespace ostvar::input
