// The drawers of the game view's ground: terrain blocks darkened and edged by
// the viewer's fog of war (composed blocks kept in the terrain cache), the
// objects of the object map (ground objects, trees, lights, multi-sprite
// objects; traps are hidden in the ground) and the projectiles in flight.
#include <algorithm>
#include <cstring>
#include <string>

#include "input/display_configuration.hpp"
#include "input/screen_steps.hpp"
#include "render/render.hpp"
#include "render/render_internal.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"

namespace ov_core::render {

namespace mm = memory_map;

namespace {

// This is also the highest catalogue id that compose and block accept as ground, and the entry in
// kEdgeSprites for every mask value without an edge sprite of its own.
constexpr ov_core::u32 kUndiscoveredBlock = 1081;
// Cache slots pose as sprite ids: slot n is kFirstSlotId + n. The range spans 256 ids, so
// kCacheSlots must not exceed 256, or block would refuse the ids of the upper slots.
constexpr ov_core::u32 kFirstSlotId = 1090;
constexpr ov_core::u32 kLastSlotId = 1345;

// Edge mask sprites by mask value 1..15 (index 0 unused).
constexpr ov_core::u32 kEdgeSprites[16] = {0,    1085, 1084, 1088, 1083, 1081, 1087, 1081,
                                           1082, 1089, 1081, 1081, 1086, 1081, 1081, 1081};

// Whether a catalogue sprite is a raw 32 x 32 block of 0xE0 rows.
bool is_raw_block(const render_assets::Sprite& s) {
  // Each of the 32 rows is one leading byte and 32 pixels, so pixel k of row i lies at 33 * i + 1
  // + k. The compose and copy loops index by this layout without further checks.
  return s.width == 32 && s.height == 32 && s.raw.size() == kRawBlockSize;
}

// One sprite of a composite object. The phase is added to base, dx and dy are pixels from the
// object's position, and shadow makes the tree loop use shade instead of paste.
struct Part {
  ov_core::u32 base;
  i32 dx;
  i32 dy;
  bool shadow = false;
};

}  // namespace

// --- Terrain blocks ------------------------------------------------------------------

Result<ov_core::u32> Context::compose(ov_core::u32 block_id, ov_core::u8 fog, ov_core::u8 edge) {
  TerrainCache& cache = renderer_->cache_;
  // Block 300 with fog 15 and edge 2 gives the bytes 2C 01 0F 02, so each mix of fog and edge over
  // the same block takes its own slot.
  const ov_core::u8 key[4] = {static_cast<ov_core::u8>(block_id), static_cast<ov_core::u8>(block_id >> 8), fog, edge};
  // A key composed before.
  for (ov_core::u32 slot = 0; slot < kCacheSlots; ++slot) {
    // A hit does not move the cursor, so slots are reused in the order they were filled, not by
    // how recently they were drawn.
    if (std::memcmp(cache.keys.data() + 4 * slot, key, 4) == 0) return kFirstSlotId + slot;
  }
  // A miss composes from a full-literal block of the catalogue.
  if (block_id < 1 || block_id > kUndiscoveredBlock)
    return stop(display_configuration::kCacheSite,
                "GetNumBob source " + std::to_string(block_id) + ": miss requires verified full-literal block");
  OV_ASSIGN(const render_assets::Sprite* source, sprite(block_id));
  // Both the catalogue lookup and this test come before the slot is touched, so a refused source
  // leaves the cache as it was.
  if (!is_raw_block(*source))
    return stop(display_configuration::kCacheSite, "GetNumBob source outside raw 32x33 domain");
  // The next slot in cyclic order takes the key and the raw bytes.
  const ov_core::u32 slot = cache.cursor % kCacheSlots;
  // Taking over a slot changes what its id shows. An id from compose therefore holds only until
  // the cursor comes round again, and block copies the pixels straight after the call.
  std::memcpy(cache.keys.data() + 4 * slot, key, 4);
  cache.cursor = static_cast<ov_core::u16>((slot + 1) % kCacheSlots);
  ov_core::u8* stored = cache.blocks.data() + slot * kRawBlockSize;
  std::memcpy(stored, source->raw.data(), kRawBlockSize);
  // Fog darkens through the shadow table, then the edge sprite is laid on.
  if (fog != 0) {
    // Fog 15 selects sprite 1081; lower values select the sprite of that edge mask. Only the
    // pixels the mask sprite covers are darkened, and a mask smaller than 32 x 32 leaves the rest
    // alone.
    OV_ASSIGN(const render_assets::Sprite* mask, sprite(kEdgeSprites[fog & 15]));
    for (ov_core::u32 i = 0; i < 32 && i < mask->height; ++i)
      for (ov_core::u32 k = 0; k < 32 && k < mask->width; ++k)
        if (mask->mask_row(i)[k] != 0) {
          ov_core::u8& p = stored[33 * i + 1 + k];
          p = assets_->shadow()[p];
        }
  }
  if (edge != 0) {
    // The edge goes on after the fog because its colours replace the pixels outright; in the other
    // order the fog would darken the edge too.
    OV_ASSIGN(const render_assets::Sprite* mask, sprite(kEdgeSprites[edge & 15]));
    for (ov_core::u32 i = 0; i < 32 && i < mask->height; ++i)
      for (ov_core::u32 k = 0; k < 32 && k < mask->width; ++k)
        if (mask->mask_row(i)[k] != 0) stored[33 * i + 1 + k] = mask->colour_row(i)[k];
  }
  return kFirstSlotId + slot;
}

// Picks the id to draw from the two fog bytes, finds its raw pixels in the cache or the catalogue,
// and copies them to the 800-pixel-wide surface.
Status Context::block(i32 x, i32 y, ov_core::u32 block_id, ov_core::u8 discovery, ov_core::u8 visibility) {
  // The overlay: undiscovered cells draw the dark block; fog and edges compose.
  ov_core::u32 id = block_id;
  // Bit 0x10 of discovery wins over everything else, and such a cell never takes a cache slot.
  if ((discovery & 0x10) != 0) {
    id = kUndiscoveredBlock;
  } else if (((discovery | visibility) & 0x1F) != 0) {
    // Bit 0x10 of visibility means fog over the whole block and becomes mask 15. For example
    // discovery 0x02 with visibility 0x10 composes with fog 15 and edge 2.
    const ov_core::u8 fog = (visibility & 0x10) != 0 ? ov_core::u8{15} : static_cast<ov_core::u8>(visibility & 15);
    const ov_core::u8 edge = discovery & 15;
    OV_ASSIGN(id, compose(block_id, fog, edge));
  }
  // The block is copied unclipped, so it must lie wholly on the surface.
  if (x < 0 || x > 768 || y < 0 || y > 568) return invalid("unclipped AffBloc does not fit");
  const ov_core::u8* raw = nullptr;
  // Id 1093 is slot 3, whose pixels start at 3 * kRawBlockSize. The ids between 1081 and 1090
  // belong to neither range and stop below.
  if (id >= kFirstSlotId && id <= kLastSlotId) {
    raw = renderer_->cache_.blocks.data() + (id - kFirstSlotId) * kRawBlockSize;
  } else {
    if (id < 1 || id > kUndiscoveredBlock)
      return stop(kAffBloc, "AffBloc engine ID " + std::to_string(id) + " outside full-block domain");
    OV_ASSIGN(const render_assets::Sprite* s, sprite(id));
    if (!is_raw_block(*s)) return stop(kAffBloc, "AffBloc source is not a raw block");
    raw = s->raw.data();
  }
  ov_core::u8* surface = renderer_->surface_.data();
  // The + 1 skips the leading byte of each raw row. The whole row is copied, with no transparent
  // pixels.
  for (int r = 0; r < 32; ++r) std::memcpy(surface + (y + r) * 800 + x, raw + 33 * r + 1, 32);
  return {};
}

// --- Objects ---------------------------------------------------------------------------

Status Context::object(i32 x, i32 y, ov_core::u8 code, ov_core::u8 phase, ov_core::u8 discovery, ov_core::u8 visibility,
                       ov_core::u32 pass) {
  // Any of the low five discovery bits hides the object, in both passes. Visibility only changes
  // how it is drawn.
  const ov_core::u8 e = discovery & 0x1F;
  const bool fogged = (visibility & 0x10) != 0;
  // The helpers take 64-bit sums and narrow them to signed 16 bits in one place, so the offsets
  // below can be added without overflow.
  auto paste = [&](ov_core::u32 id, i64 px, i64 py) { return bob(s16(px), s16(py), id, 1, 0, 0); };
  auto shade = [&](ov_core::u32 id, i64 px, i64 py) { return shadow(s16(px), s16(py), id, 0); };
  auto light = [&](ov_core::u32 id, i64 px, i64 py) { return shadow(s16(px), s16(py), id, 1); };

  // Multi-sprite objects, drawn in the painter's order.
  const bool multi = (code >= 56 && code <= 61) || (code >= 63 && code <= 65);
  if (multi) {
    if (pass != 1 || e != 0) return {};
    // Indexed by code - 56. The multi test leaves out 62, so its empty entry only keeps the later
    // ones in line.
    static const std::vector<Part> kMulti[10] = {
        {{8181, 11, 4}},                                 // 56
        {{8213, 11, -11}},                               // 57
        {{8245, 11, -18}},                               // 58
        {{8181, 11, 4}},                                 // 59
        {{8213, 11, -11}, {8181, 28, 15}},               // 60
        {{8181, 0, 0}, {8245, 11, -18}, {8213, 28, 8}},  // 61
        {},                                              // 62
        {{8309, -10, 0}},                                // 63
        {{8341, -20, 0}},                                // 64
        {{8373, -24, -16}},                              // 65
    };
    // Code 61 at phase 5 pastes 8186 at the object's position, then 8250 at (+11, -18), then 8218
    // at (+28, +8); later parts cover earlier ones.
    for (const Part& p : kMulti[code - 56]) OV_TRY(paste(p.base + (phase & 31), i64{x} + p.dx, i64{y} + p.dy));
    return {};
  }
  // The flickering light takes one step of the random permutation.
  if (code == 27) {
    if (pass != 1 || e != 0) return {};
    OV_ASSIGN(const ov_core::u8 v, u8(mm::kPermutationIndex));
    OV_ASSIGN(const ov_core::u8 c, u8(mm::kPermutation + v));
    // The index wraps from 255 to 0. It lives in game memory, so every light drawn moves it on,
    // and skipping or repeating a draw changes the values read afterwards.
    OV_TRY(put_u8("rng_u8", mm::kPermutationIndex, static_cast<ov_core::u8>(v + 1)));
    // The first sprite climbs one pixel per phase, and the low bit of the permutation value shifts
    // it down by one at random. At phase 14 it is 9171, raised 14 or 13 pixels, while the second
    // is 9158 at the base.
    OV_TRY(light(9157 + phase, x, i64{y} - phase + (c & 1)));
    return light(9157 + ((phase + 3) & 15), x, y);
  }
  if (pass == 1) {
    if (code == 55 || code == 62) return stop(kAffVeget, "AffVeget handler for object code " + std::to_string(code));
    if (code < 1 || code > 11) return {};
    // The tree sprites lie four to a base, so phase 4 would already show the next base's sprite.
    if (phase > 3) return stop(kAffVeget, "tree phase outside 0..3");
    if (e != 0) return {};
    // Indexed by code - 1. Each shadow's base is its tree sprite's base plus 28, and each follows
    // its own sprite in the list.
    static const std::vector<Part> kTrees[11] = {
        {{10525, 2, -27}, {10553, 9, 13, true}},
        {{10521, -4, -36}, {10549, 6, 21, true}},
        {{10517, -3, -83}, {10545, 16, 6, true}},
        {{10517, 3, -89}, {10545, 22, 0, true}, {10525, -3, -19}, {10553, 4, 21, true}},
        {{10517, -4, -91},
         {10545, 15, -2, true},
         {10525, -7, -24},
         {10553, 0, 16, true},
         {10521, 15, -34},
         {10549, 25, 23, true}},
        {{10537, -4, -25}, {10565, 9, 16, true}},
        {{10533, -7, -43}, {10561, 14, 14, true}},
        {{10529, -11, -65}, {10557, 12, 13, true}},
        {{10529, -15, -75}, {10557, 8, 3, true}, {10537, 7, -17}, {10565, 20, 24, true}},
        {{10529, -7, -74},
         {10557, 16, 4, true},
         {10533, -18, -40},
         {10561, 3, 17, true},
         {10537, 11, -17},
         {10565, 24, 24, true}},
        {{10541, -5, -36}, {10569, 14, 14, true}},
    };
    for (const Part& p : kTrees[code - 1]) {
      const ov_core::u32 id = p.base + phase;
      if (p.shadow) {
        OV_TRY(shade(id, i64{x} + p.dx, i64{y} + p.dy));
      } else {
        // The fogged tree sprites lie 92 ids further on: 10519 becomes 10611. Shadows have no
        // fogged variant and stay the same.
        OV_TRY(paste(fogged ? id + 92 : id, i64{x} + p.dx, i64{y} + p.dy));
      }
    }
    return {};
  }
  // The ground objects of the terrain pass. A trap has no sprite: its cell
  // shows the ground it lies on, to its owner and to everyone else.
  if (code == 0 || code == 253 || code == 254 || code == kTrapObject || e != 0) return {};
  // Trees are drawn in pass 1, so this pass only checks their phase.
  if (code >= 1 && code <= 11) {
    if (phase > 3) return stop(kAffVegetTerrain, "tree phase outside 0..3");
    return {};
  }
  if (code >= 23 && code <= 26) {
    // Sixteen ids per code: code 24 at phase 3 is 9093 + 16 + 3 = 9112.
    const ov_core::u32 id = 9093u + 16u * (code - 23u) + phase;
    OV_TRY(paste(id, x, y));
    // These objects have no fogged sprite; the same sprite is laid over itself as a shadow
    // instead.
    if (fogged) OV_TRY(shade(id, x, y));
    return {};
  }
  if (code >= 12 && code <= 22) {
    static constexpr i32 kOffsets[11][2] = {{0, 0},  {16, 16}, {0, 0}, {18, 11}, {18, 0}, {18, 25},
                                            {0, 25}, {0, 0},   {0, 0}, {-3, -5}, {-1, -1}};
    // The codes here are below 64, so the or adds 64: code 13 is sprite 10574 in clear view and
    // 10638 in fog. The range 28 to 52 below works the same way from another base.
    const ov_core::u32 id = 10561 + (fogged ? (code | 64) : code);
    return paste(id, i64{x} + kOffsets[code - 12][0], i64{y} + kOffsets[code - 12][1]);
  }
  if (code >= 28 && code <= 52) return paste(10556 + (fogged ? (code | 64) : code), x, y);
  if (code == 54) {
    // Sprite 10823 is also what code 66 gives at phases 0 and 1, with the same shift of 4 pixels.
    OV_TRY(paste(10823, i64{x} - 4, y));
    if (fogged) OV_TRY(shade(10823, i64{x} - 4, y));
    return {};
  }
  if (code >= 66 && code <= 68) {
    if (phase > 31) return stop(kAffVegetTerrain, "sequential object phase outside 0..31");
    // Each sprite lasts two phases, 16 sprites per code: code 67 at phase 9 is 4 + 1072 + 9767 =
    // 10843.
    const ov_core::u32 id = (phase >> 1) + 16u * code + 9767;
    const i64 px = code == 66 ? i64{x} - 4 : x;
    OV_TRY(paste(id, px, y));
    if (fogged) OV_TRY(shade(id, px, y));
    return {};
  }
  return stop(kAffVegetTerrain, "AffVegetTerrain object code " + std::to_string(code) + " outside validated catalog");
}

// --- Projectiles -----------------------------------------------------------------------

Status Context::projectile(ByteView record, ov_core::u16 view_x, ov_core::u16 view_y, ov_core::u8 visibility) {
  const ov_core::u8 type = record[0x00];
  // Unlike objects, a projectile is dropped by any fog bit, even a partial edge. Types 28 and 33
  // draw nothing.
  if ((visibility & 0x1F) != 0 || record[0x02] == 0 || type == 0 || type == 28 || type == 33 || type > 34) return {};
  // The record holds map pixels and the view origin counts cells of 32: pixel 1000 with the view
  // at cell 10 lands at 680.
  const i64 X = i64{le::u16_at(record.data() + 0x0C)} - 32 * i64{view_x};
  const i64 Y = i64{le::u16_at(record.data() + 0x0E)} - 32 * i64{view_y};
  const i64 a = record[0x18];
  const i64 v = record[0x22];
  // The low eight bits are dropped, so 0x580 gives 5. Taking h from Y raises the sprite by that
  // many pixels.
  const i64 h = le::u32_at(record.data() + 0x24) >> 8;

  // Mode 0 is a plain paste, 1 a shadow and 2 a light; the loop at the end turns them into calls.
  // A branch may queue at most three entries.
  struct Paste {
    i64 sprite, x, y;
    int mode;
  };
  Paste list[3]{};
  int n = 0;
  struct Simple {
    ov_core::u8 type;
    ov_core::u32 base;
    i32 dx, dy;
    bool lift;
  };
  // One row for each type that the branches below do not handle. A type without a row would queue
  // nothing and vanish silently.
  static constexpr Simple kSimple[] = {
      {1, 10876, -9, -7, false},   {2, 10880, -9, -7, true},    {3, 10884, -9, -7, true},  {4, 10888, -9, -7, true},
      {5, 10892, -9, -7, true},    {6, 8309, 0, 0, false},      {7, 8341, -20, 0, false},  {8, 8373, -24, -16, false},
      {14, 10906, 0, 0, false},    {15, 10938, 0, 0, false},    {16, 10954, 0, 0, false},  {17, 10880, -9, -7, false},
      {18, 8469, -37, -38, false}, {19, 8501, -33, -31, false}, {20, 9053, -5, -5, false}, {21, 9045, -6, -6, false},
      {22, 9061, -3, -3, false},   {23, 9069, -4, -4, false},   {26, 10970, 0, 0, false},  {34, 8405, -81, -54, false},
  };
  if (type >= 9 && type <= 13) {
    // The shadow stays on the ground while the same sprite is pasted h pixels above it; it is
    // queued first so that the sprite covers it.
    list[n++] = {type + 10887, X - 1, Y - 1, 1};
    list[n++] = {type + 10887, X - 1, Y - 1 - h, 0};
  } else if (type == 24 || type == 25) {
    // Two steps of v share a bank of 32 sprites: 1 and 2 give 0, 3 and 4 give 1. Zero gives -1 /
    // 2, which truncates to 0. Type 24 with v 5 and a 3 is sprite 8600.
    const i64 q = static_cast<i16>(static_cast<ov_core::u16>(v - 1)) / 2;
    if (type == 24) {
      list[n++] = {a + 32 * q + 8533, X - 75, Y - 52, 0};
    } else {
      list[n++] = {a + 32 * q + 8789, X - 91, Y - 59, 0};
    }
  } else if (type == 27) {
    list[n++] = {a + 8 * v + 7853, X - 68, Y - 49, 0};
  } else if (type == 29 || type == 30) {
    const i64 b = type == 29 ? 11293 : 11197;
    const i64 g = type == 29 ? 8 : 33;
    // Three lights on the same spot, from banks 32 ids apart.
    for (int k = 0; k < 3; ++k) list[n++] = {a + b + 32 * k, X - g, Y - g, 2};
  } else if (type == 31 || type == 32) {
    const int mode = type == 31 ? 1 : 2;
    list[n++] = {a + 8373, X - 24, Y - 16, mode};
    list[n++] = {a + 8309, X, Y, mode};
  } else {
    for (const Simple& s : kSimple) {
      if (s.type != type) continue;
      list[n++] = {s.base + a, X + s.dx, Y + s.dy - (s.lift ? h : 0), 0};
    }
  }
  for (int k = 0; k < n; ++k) {
    // The id is built from raw record bytes, so it is checked against the catalogue before each
    // draw.
    const ov_core::u32 id = static_cast<ov_core::u16>(list[k].sprite);
    if (id < 1 || id > render_assets::kCatalogueSize)
      return stop(screen_steps::kProjectileSite, "AffProjectile raw state selects ID outside catalog");
    const i32 px = s16(list[k].x), py = s16(list[k].y);
    if (list[k].mode == 0) {
      OV_TRY(bob(px, py, id, 1, 0, 0));
    } else {
      OV_TRY(shadow(px, py, id, list[k].mode == 2 ? 1 : 0));
    }
  }
  return {};
}

}  // namespace ov_core::render
