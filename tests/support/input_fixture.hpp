// A game screen for the tests of the frame-side input and display steps: the
// map fixture's image set up as the 800 x 600 play screen with a 25 x 17 view
// on a 64 x 64 map, the text table, the projectile table, the front end's
// music file name and an idle input state (no button, no selection, idle
// action icons, palette present, drawing every frame).
#pragma once

#include <initializer_list>

#include "frame/main_loop.hpp"
#include "state/memory.hpp"
#include "support/map_fixture.hpp"
#include "util/bytes.hpp"

namespace ov_test::input {

using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;

constexpr u32 kTextTable = 0x3500000;    // pointer table of 128 messages, pointer at 0x5099A4
constexpr u32 kTexts = 0x3600000;        // message n "lives" at kTexts + 256 n (not declared)
constexpr u32 kProjectiles = 0x3700000;  // 100 records of 56 bytes, pointer at 0x5080F0
constexpr u32 kLowData = 0x494000;       // declared up to the map fixture's data area
constexpr u32 kEventHeader = 0x7100000;  // 128-byte FLC header of a running event movie

constexpr u32 text_address(u32 n) { return kTexts + 256 * n; }

// The play screen described above; game mode 18.
MemoriaJogo screen_image();

// Puts the mouse at (x, y) of the screen.
void mouse(MemoriaJogo& m, u32 x, u32 y);

// The cell under the mouse at (x, y) with the view at its current origin.
u32 cell_at(const MemoriaJogo& m, u32 x, u32 y);

// Zone z's rectangle (inclusive, signed) and the searched zone range.
void set_zone(MemoriaJogo& m, u32 z, ov_core::i32 x0, ov_core::i32 y0, ov_core::i32 x1, ov_core::i32 y1);
void zone_range(MemoriaJogo& m, u32 first, u32 last);

// An event movie that waits to be played: pending byte set, FLC header with
// `frames` frames at 0x7100000, `shown` frames shown, grey screen byte `grey`.
void pending_event(MemoriaJogo& m, u16 frames, u16 shown, u8 grey);

// A NUL-terminated string at `address`.
void put_string(MemoriaJogo& m, u32 address, const char* text);

// Attaches a runtime with no input and the given phase.
void attach_runtime(MemoriaJogo& m, u32 phase);

}  // namespace ov_test::input
