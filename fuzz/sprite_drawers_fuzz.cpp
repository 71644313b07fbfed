// Fuzz target for the sprite drawers: one sprite of any size, built from the
// input, pasted by one of the drawers (plain, player colours, shaded or lit,
// half size) at positions at and past every edge of the 800 x 600 surface,
// under any clip rectangle. Input:
//   byte 0      drawer (bits 0-1: plain, player colours, shade, half), bit 2
//               clipped, bit 3 lit, bits 4-6 the player
//   bytes 1-4   width and height (u16 each), the height cut so that the
//               sprite holds at most a small multiple of the input's pixels
//   bytes 5-8   x and y (u16 each): bit 15 clear picks an edge of the surface
//               (bits 8-14) moved by a signed byte, set a raw 15-bit value
//   bytes 9-16  clip left, top, right and bottom (u16 each)
//   the rest    the pixels, repeated: bit 7 set is transparent
// A drawer either paints or stops; whatever it does, no pixel outside the
// rows and columns the sprite covers changes, and nothing it allocates
// exceeds a small multiple of the input.
#include <sanitizer/allocator_interface.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "render/render.hpp"
#include "render/sprite_bank.hpp"
#include "state/memory.hpp"
#include "testkit/cmp_writer.hpp"
#include "testkit/render_assets_cd.hpp"

namespace {

namespace rd = ov_core::render;
namespace sb = ov_core::sprite_bank;
using ov_core::i32;
using ov_core::i64;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;

constexpr u8 kBackground = 0x55;

// The largest block allocated while a drawer runs (tracked only then).
bool g_watching = false;
std::size_t g_largest = 0;

void on_malloc(const volatile void*, std::size_t size) {
  if (g_watching) g_largest = std::max(g_largest, size);
}
void on_free(const volatile void*) {}

// The renderer over the synthetic CD's assets, made once: its surface is
// repainted for each input.
rd::Renderer& renderer() {
  static rd::Renderer* const r = [] {
    __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free);
    const ov_test::RenderAssetSet set = ov_test::synthetic_render_assets();
    const auto spans = set.spans();
    auto assets = ov_core::render_assets::Assets::load(spans, set.digests());
    if (!assets) std::abort();
    auto cache = (*assets)->initial_cache();
    if (!cache) std::abort();
    auto made = rd::Renderer::create(*assets, ov_core::Bytes(rd::kSurfaceSize, kBackground), std::move(*cache));
    if (!made) std::abort();
    made->set_recording(false);
    return new rd::Renderer(std::move(*made));
  }();
  return *r;
}

u16 word(const std::uint8_t* p) { return static_cast<u16>(p[0] | (p[1] << 8)); }

// A coordinate near one of the surface's edges, or anywhere.
i32 position(u16 v, i64 extent) {
  if ((v & 0x8000) != 0) return static_cast<std::int16_t>(static_cast<u16>(v << 1)) >> 1;
  const i64 edges[] = {
      std::numeric_limits<i32>::min(), -65536, -extent, -1, 0, 1, 598, 599, 600, 601, 798, 799, 800, 801, 65535,
      std::numeric_limits<i32>::max()};
  const i64 at = edges[(v >> 8) % std::size(edges)] + static_cast<std::int8_t>(v & 0xFF);
  return static_cast<i32>(std::clamp<i64>(at, std::numeric_limits<i32>::min(), std::numeric_limits<i32>::max()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 17) return 0;
  rd::Renderer& r = renderer();
  const u8 flags = data[0];
  const u32 budget = static_cast<u32>(64 * size + 4096);
  const u16 width = word(data + 1);
  u16 height = word(data + 3);
  if (width != 0 && std::uint64_t{width} * height > budget) height = static_cast<u16>(budget / width);
  const std::uint8_t* pixels = data + 17;
  const std::size_t count = size - 17;

  ov_test::CmpSprite sprite = ov_test::CmpSprite::blank(width, height);
  std::size_t k = 0;
  for (u16 row = 0; row < height; ++row) {
    for (u16 col = 0; col < width; ++col, ++k) {
      const u8 p = count == 0 ? 0xA3 : pixels[k % count];
      if ((p & 0x80) == 0) sprite.set(col, row, static_cast<u8>(p | 0xA0));
    }
  }
  const ov_test::CmpEntry entry = ov_test::cmp_entry(sprite);
  const ov_core::Bytes bank = ov_test::cmp_bank(std::span(&entry, 1));
  sb::Sprites sprites;
  sb::Rules rules;
  rules.strict_dimensions = false;
  if (!sprites.append_bank(bank, rules, sb::kShellTexts)) return 0;

  const i32 x = position(word(data + 5), width);
  const i32 y = position(word(data + 7), height);
  // The surface holds only the background here: the renderer's first one,
  // and after each input the rows it drew are painted over again below.
  static const ov_core::memory::MemoriaJogo image;
  rd::Context c(r, image, {});
  c.set_clip_rect(rd::Clip{word(data + 9), word(data + 11), word(data + 13), word(data + 15)});
  c.use_sprites(&sprites);

  const u32 clipped = (flags >> 2) & 1;
  const u32 lit = (flags >> 3) & 1;
  const u32 player = (flags >> 4) & 7;
  g_largest = 0;
  g_watching = true;
  switch (flags & 3) {
    case 0:
      (void)c.bob(x, y, 1, clipped, 0, 0);
      break;
    case 1:
      (void)c.bob(x, y, 1, clipped, 1, player);
      break;
    case 2:
      (void)c.shade(x, y, 1, lit, clipped);
      break;
    default:
      (void)c.half(x, y, 1, lit);
  }
  g_watching = false;
  if (g_largest > 64 * size + 65536) std::abort();

  // Every changed pixel lies between the sprite's first pixel and the end of
  // its last row (a row clipped at column 800 runs into the next one).
  // Compared whole with memcmp rather than pixel by pixel: a loop here would
  // trace every comparison and cost more than the drawing.
  const ov_core::Bytes& surface = r.surface();
  if (surface.size() != rd::kSurfaceSize) std::abort();
  static const ov_core::Bytes background(rd::kSurfaceSize, kBackground);
  const i64 size_px = rd::kSurfaceSize;
  const i64 first = std::clamp<i64>(i64{y} * 800 + x, 0, size_px);
  const i64 last = std::clamp<i64>((i64{y} + height) * 800 + x + width, first, size_px);
  if (std::memcmp(surface.data(), background.data(), static_cast<std::size_t>(first)) != 0 ||
      std::memcmp(surface.data() + last, background.data(), static_cast<std::size_t>(size_px - last)) != 0) {
    std::abort();
  }
  std::fill(r.surface_mut().begin() + first, r.surface_mut().begin() + last, kBackground);
  return 0;
}
