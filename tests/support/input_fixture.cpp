/*
 * Turns the map fixture's image into an idle 800 x 600 play screen and offers setters for the
 * mouse, the zones, a waiting event movie and the runtime. screen_image() comes first, because the
 * other helpers write into regions that it or the map fixture declares; pending_event() adds its
 * own header region when needed. A write outside the declared regions aborts the test binary.
 */
#include "support/input_fixture.hpp"
#include "common/session_addresses.hpp"
#include "state/memory_map.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ov_test::input {

namespace {

void must_ok(const ov_core::Status& s, const char* what) {
  if (!s) {
    std::fprintf(stderr, "input fixture %s: %s\n", what, s.error().display().c_str());
    std::abort();
  }
}

}  // namespace

MemoriaJogo screen_image() {
  using map::put16;
  using map::put32;
  using map::put8;
  MemoriaJogo m = map::game_image();
  // Fills the 0x1000 bytes from 0x494000 up to the start of the map fixture's data area, so the
  // two regions meet without overlapping.
  must_ok(m.declare(kLowData, ov_core::Bytes(map::kDataBase - kLowData, 0)), "low data");
  must_ok(m.declare(kTextTable, ov_core::Bytes(4 * 128, 0)), "text table");
  must_ok(m.declare(kProjectiles, ov_core::Bytes(100 * 56, 0)), "projectiles");
  put32(m, ov_core::memory_map::kTextTablePointer, kTextTable);
  // Message 3, for example, points at 0x3600300. Only the pointers exist here: a test that reads a
  // message must first declare memory at its address.
  for (u32 n = 0; n < 128; ++n) put32(m, kTextTable + 4 * n, text_address(n));
  put32(m, 0x5080F0, kProjectiles);

  // Screen, view and map.
  put16(m, ov_core::memory_map::kScreenWidth, 800);
  put16(m, ov_core::memory_map::kScreenHeight, 600);
  put32(m, ov_core::memory_map::kSurfaceWidth, 800);
  put16(m, ov_core::memory_map::kViewWidth, 25);
  put16(m, ov_core::memory_map::kViewHeight, 17);
  put16(m, ov_core::memory_map::kCacheRows, 256);
  put16(m, ov_core::memory_map::kMapWidth, 64);
  put16(m, ov_core::memory_map::kMapHeight, 64);
  put8(m, ov_core::memory_map::kGameMode, 18);

  // Zone 0: the view.
  set_zone(m, 0, 0, 0, 799, 543);
  zone_range(m, 0, 0);

  // Idle input and display state.
  for (u32 p = 0; p < 4; ++p) put16(m, ov_core::memory_map::kSelectedStructures + 2 * p, 0xFFFF);
  for (u32 i = 0; i < 10; ++i) {
    put16(m, ov_core::memory_map::kActionIcons + 6 * i, 10673);
    put16(m, ov_core::memory_map::kActionIcons + 6 * i + 2, 1);
  }
  put32(m, ov_core::memory_map::kPaletteWord, 0x1234);  // the display's palette object
  put8(m, ov_core::memory_map::kDivisor, 1);            // draw every frame
  put16(m, ov_core::memory_map::kMarker, 0xFFFF);       // no order marker
  put16(m, ov_core::memory_map::kDwellLimit, 12);       // dwell limit of the hover text
  // As 7 is odd, i * 7 + 3 modulo 256 takes each byte value exactly once, so the table is a true
  // permutation: 0 gives 3, 36 gives 255, 37 wraps to 6.
  for (u32 i = 0; i < 256; ++i) put8(m, ov_core::memory_map::kPermutation + i, (i * 7 + 3) & 0xFF);
  return m;
}

void mouse(MemoriaJogo& m, u32 x, u32 y) {
  map::put16(m, ov_common::session_addresses::kCursorX, x);
  map::put16(m, ov_common::session_addresses::kCursorY, y);
}

u32 cell_at(const MemoriaJogo& m, u32 x, u32 y) {
  // Cells are 32 pixels wide and numbered row * 256 + column. With the origin at column 10, row 5,
  // the mouse at (70, 40) gives column 12, row 6, so cell 1548. The result is cut to 16 bits but
  // not clamped to the 64 x 64 map.
  return ((map::get16(m, ov_core::memory_map::kOriginY) + y / 32) * 256 + map::get16(m, ov_core::memory_map::kOriginX) +
          x / 32) &
         0xFFFF;
}

void set_zone(MemoriaJogo& m, u32 z, ov_core::i32 x0, ov_core::i32 y0, ov_core::i32 x1, ov_core::i32 y1) {
  const u32 base = 0x5099B4 + 16 * z;
  // The casts keep the bit pattern, so a negative corner such as -1 is stored as 0xFFFFFFFF.
  map::put32(m, base, static_cast<u32>(x0));
  map::put32(m, base + 4, static_cast<u32>(y0));
  map::put32(m, base + 8, static_cast<u32>(x1));
  map::put32(m, base + 12, static_cast<u32>(y1));
}

void zone_range(MemoriaJogo& m, u32 first, u32 last) {
  map::put16(m, ov_core::memory_map::kZoneFirst, first);
  map::put16(m, ov_core::memory_map::kZoneLast, last);
}

void pending_event(MemoriaJogo& m, u16 frames, u16 shown, u8 grey) {
  // The header is declared on the first call only, which lets a test call this again on the same
  // image to change the counts.
  if (!m.contains(kEventHeader, 128)) must_ok(m.declare(kEventHeader, ov_core::Bytes(128, 0)), "event header");
  map::put16(m, kEventHeader + 6, frames);
  map::put8(m, ov_core::memory_map::kEventRunning, 1);
  map::put16(m, ov_core::memory_map::kEventFrameCounter, shown);
  map::put32(m, ov_core::memory_map::kHandle, kEventHeader);
  map::put8(m, ov_core::memory_map::kGreyScreen, grey);
}

// The region at the address must have room for the text and its terminator; an empty text writes
// just the terminator.
void put_string(MemoriaJogo& m, u32 address, const char* text) {
  const std::size_t n = std::strlen(text);
  for (std::size_t i = 0; i < n; ++i) map::put8(m, address + static_cast<u32>(i), static_cast<u8>(text[i]));
  map::put8(m, address + static_cast<u32>(n), 0);
}

void attach_runtime(MemoriaJogo& m, u32 phase) {
  ov_core::player::Runtime r;
  r.phase = phase;
  m.attach_runtime(r);
}

}  // namespace ov_test::input
