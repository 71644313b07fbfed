// The drawing context: legacy memory seen through the frame's overlay of
// writes, recorded writes and routine calls, and the blitting primitives that
// put sprites, boxes and remapped pixels on the surface.
#include <algorithm>
#include <cstring>

#include "render/render.hpp"
#include "render/render_internal.hpp"
#include "state/memory_map.hpp"

namespace ov_core::render {

namespace mm = memory_map;

namespace {

// Where the primitives report what they do not reproduce.

// Player colour ramps for the colours 0xA0 to 0xA7.
constexpr ov_core::u8 kRamps[5][8] = {{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7},
                                      {0x90, 0x91, 0x92, 0x94, 0x95, 0x96, 0xFD, 0xFE},
                                      {0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8D, 0x8E, 0x8F},
                                      {0x30, 0x32, 0x34, 0x36, 0x38, 0x3A, 0x3B, 0x3D},
                                      {0x2F, 0x2F, 0x2F, 0x2F, 0x2F, 0x2F, 0x2F, 0x2F}};

// Cuts a long name to fit: at most one byte less than the name array is copied, and the array's
// last byte is left untouched.
void set_name(Observation& o, std::string_view name) {
  const std::size_t n = std::min<std::size_t>(name.size(), o.name.size() - 1);
  std::memcpy(o.name.data(), name.data(), n);
}

}  // namespace

// The renderer, the image and the renderer's assets are held by plain pointer, so they must
// outlive the context. The overlay is moved in and belongs to the context from here on.
Context::Context(Renderer& renderer, const memory::MemoriaJogo& image, Overlay overlay)
    : clock_override_(renderer.clock_override_),
      renderer_(&renderer),
      image_(&image),
      assets_(renderer.assets_.get()),
      overlay_(std::move(overlay)),
      recording_(renderer.recording_) {}

// --- Reads -------------------------------------------------------------------

bool Context::shadowed(ov_core::u32 address, std::size_t length) const {
  // The end is taken in 64 bits, so a range touching the top of the 32-bit address space does not
  // wrap round to a small number.
  const u64 end = u64{address} + length;
  if (!overlay_.empty()) {
    // The overlay is ordered by address, so the first entry at or after the start settles it. For
    // address 100 and length 4 the end is 104: an entry at 103 counts, one at 104 does not.
    const auto it = overlay_.lower_bound(address);
    if (it != overlay_.end() && it->first < end) return true;
  }
  if (const auto& saved = renderer_->saved_background_) {
    const u64 saved_end = u64{saved->base} + saved->bytes.size();
    if (address < saved_end && saved->base < end) return true;
  }
  return false;
}

// The order of the lookups is the rule of precedence: a byte written in this frame wins over the
// saved background, which wins over the image. The wider reads fall back on this method byte by
// byte.
Result<ov_core::u8> Context::slow_u8(ov_core::u32 address) const {
  if (const auto it = overlay_.find(address); it != overlay_.end()) return it->second;
  if (const auto& saved = renderer_->saved_background_) {
    if (address >= saved->base && u64{address} < u64{saved->base} + saved->bytes.size())
      return saved->bytes[address - saved->base];
  }
  OV_ASSIGN(const ov_core::u8 value, image_->u8(address));
  return value;
}

Result<ov_core::u8> Context::u8(ov_core::u32 address) const { return slow_u8(address); }

// Reads the image directly when neither byte is covered. Otherwise the value is put together low
// byte first, since one byte may come from the overlay and the other from the image.
Result<ov_core::u16> Context::u16(ov_core::u32 address) const {
  if (!shadowed(address, 2)) {
    OV_ASSIGN(const ov_core::u16 value, image_->u16(address));
    return value;
  }
  OV_ASSIGN(const ov_core::u8 low, slow_u8(address));
  OV_ASSIGN(const ov_core::u8 high, slow_u8(address + 1));
  return static_cast<ov_core::u16>(low | (high << 8));
}

Result<ov_core::u32> Context::u32(ov_core::u32 address) const {
  if (!shadowed(address, 4)) {
    OV_ASSIGN(const ov_core::u32 value, image_->u32(address));
    return value;
  }
  // Both halves go through u16, which tests its own two bytes again, so a half that nothing covers
  // still takes the direct read.
  OV_ASSIGN(const ov_core::u16 low, u16(address));
  OV_ASSIGN(const ov_core::u16 high, u16(address + 2));
  return static_cast<ov_core::u32>(low | (ov_core::u32{high} << 16));
}

// Hands back a copy, so later writes to the overlay do not change it. A length of zero returns
// empty without asking the image for the address.
Result<Bytes> Context::read(ov_core::u32 address, std::size_t length) const {
  if (length == 0) return Bytes{};
  if (!shadowed(address, length)) {
    OV_ASSIGN(Bytes bytes, image_->read_copy(address, length));
    return bytes;
  }
  Bytes bytes(length);
  for (std::size_t i = 0; i < length; ++i) {
    OV_ASSIGN(bytes[i], slow_u8(static_cast<ov_core::u32>(address + i)));
  }
  return bytes;
}

// --- Writes and observations -------------------------------------------------------

void Context::record_write(std::string_view label, ov_core::u32 address, ByteView old, ByteView bytes) {
  Observation& o = observations_.emplace_back();
  o.kind = 1;
  o.address = address;
  set_name(o, label);
  o.count = static_cast<ov_core::u32>(bytes.size());
  // The copies are not checked against the size of the observation's arrays; put, which calls
  // this, has already limited a write to 8 bytes.
  std::copy(old.begin(), old.end(), o.old_bytes.begin());
  std::copy(bytes.begin(), bytes.end(), o.new_bytes.begin());
}

// The way by which the other put methods, the clip and the random seed write: the bytes land in
// the overlay, not in the image, and later reads through this context see them.
Status Context::put(std::string_view label, ov_core::u32 address, ByteView bytes) {
  if (bytes.empty() || bytes.size() > 8) return invalid("recorded write outside 1..8 bytes");
  OV_ASSIGN(const Bytes old, read(address, bytes.size()));
  // A write that leaves the bytes as they were is not recorded, though it still enters the overlay
  // below. The old bytes have to be read before that loop replaces them.
  if (recording_ && !std::equal(old.begin(), old.end(), bytes.begin())) record_write(label, address, old, bytes);
  for (std::size_t i = 0; i < bytes.size(); ++i) overlay_[static_cast<ov_core::u32>(address + i)] = bytes[i];
  return {};
}

Status Context::put_u8(std::string_view label, ov_core::u32 address, ov_core::u8 value) {
  const ov_core::u8 b[1] = {value};
  return put(label, address, b);
}

Status Context::put_u16(std::string_view label, ov_core::u32 address, ov_core::u16 value) {
  ov_core::u8 b[2];
  le::put_u16(b, value);
  return put(label, address, b);
}

Status Context::put_u32(std::string_view label, ov_core::u32 address, ov_core::u32 value) {
  ov_core::u8 b[4];
  le::put_u32(b, value);
  return put(label, address, b);
}

// Routine calls share the observation list with the writes, so the order between the two is kept;
// kind 2 marks a call, kind 1 a write. Arguments past the eighth are dropped.
void Context::observe(std::string_view name, ov_core::u32 address, std::initializer_list<ov_core::u32> args) {
  if (!recording_) return;
  Observation& o = observations_.emplace_back();
  o.kind = 2;
  o.address = address;
  set_name(o, name);
  o.count = static_cast<ov_core::u32>(std::min<std::size_t>(args.size(), 8));
  std::copy_n(args.begin(), o.count, o.args.begin());
}

// --- Clip -------------------------------------------------------------------------

Status Context::set_clip(ov_core::u32 left, ov_core::u32 top, ov_core::u32 right, ov_core::u32 bottom) {
  // In memory the edges lie as top, bottom, left, right, 16 bits each, unlike the order of the
  // parameters. They go out as one write of 8 bytes.
  ov_core::u8 b[8];
  le::put_u16(b, static_cast<ov_core::u16>(top));
  le::put_u16(b + 2, static_cast<ov_core::u16>(bottom));
  le::put_u16(b + 4, static_cast<ov_core::u16>(left));
  le::put_u16(b + 6, static_cast<ov_core::u16>(right));
  OV_TRY(put("recorte", mm::kClipTop, b));
  // The drawing methods clip by this copy, not by the memory, so the two must change together.
  // Both keep the low 16 bits: an edge passed as -1 becomes 65535.
  clip_ = Clip{left & 0xFFFF, top & 0xFFFF, right & 0xFFFF, bottom & 0xFFFF};
  return {};
}

// --- Sprites ------------------------------------------------------------------------

Result<const render_assets::Sprite*> Context::sprite(ov_core::u32 id) const {
  // With a sprite table at hand, ids count from 1, so id 1 is entry 0. Id 0 is refused before the
  // subtraction could wrap.
  if (sprites_ == nullptr) return assets_->sprite(id);
  const render_assets::Sprite* s = id == 0 ? nullptr : sprites_->at(id - 1);
  if (s == nullptr) return invalid("sprite ID outside original catalog");
  return s;
}

Status Context::bob(i32 x, i32 y, ov_core::u32 id, ov_core::u32 clipped, ov_core::u32 player_colour,
                    ov_core::u32 player) {
  const auto ux = static_cast<ov_core::u32>(x);
  const auto uy = static_cast<ov_core::u32>(y);
  if (player_colour == 0) {
    observe("PasteBobCmp", kPasteBobCmp, {ux, uy, id, clipped});
  } else {
    observe("PastePlayerCmp", kPastePlayerCmp, {ux, uy, id, clipped, player});
  }
  // Without the clip bit a default Clip is used; clipped_span still holds the sprite to rows 0 to
  // 599 and columns 0 to 800.
  const Clip clip = (clipped & 1) != 0 ? clip_ : Clip{};
  return raster(id, x, y, player_colour == 0 ? 0 : 3, player_colour == 0 ? 0 : player, clip);
}

// The rows and columns of a sprite at (x, y) that a clip lets through; the
// column bound is 800, so a clip reaching column 800 wraps into column 0 of
// the next row.
struct Span {
  i64 row0, row1, col0, col1;  // [row0, row1) x [col0, col1)
};

// Clip edges are inclusive, hence the + 1, and the results count from the sprite's own corner. A
// sprite 20 wide at x = -5 under a clip from 0 to 799 gives col0 = 5 and col1 = min(805, 20) = 20.
// A sprite wholly outside gives a start at or past its end.
static Span clipped_span(const render_assets::Sprite& s, i32 x, i32 y, const Clip& clip) {
  Span span{};
  span.row0 = std::max<i64>(std::max<i64>(clip.top, 0) - y, 0);
  span.row1 = std::min<i64>(std::min<i64>(clip.bottom, 599) - y + 1, s.height);
  span.col0 = std::max<i64>(std::max<i64>(clip.left, 0) - x, 0);
  span.col1 = std::min<i64>(std::min<i64>(clip.right, 800) - x + 1, s.width);
  return span;
}

// Mode 0 copies the colours, 1 and 2 darken or light what is already on the surface, and 3 copies
// with the player's ramp. The player is checked first because it indexes the five ramps.
Status Context::raster(ov_core::u32 id, i32 x, i32 y, ov_core::u32 mode, ov_core::u32 player, const Clip& clip) {
  if (mode == 3 && player > 4) return invalid("player table owner outside 0..4");
  OV_ASSIGN(const render_assets::Sprite* s, sprite(id));
  // A pixel at column 800 of the last row would land past the surface.
  if (clip.right >= 800 && clip.bottom >= 599) {
    // The sprite's own column and row that would fall on column 800 of row 599: at x = 790, y =
    // 580 they are 10 and 19. The test comes before the loops, so a refused sprite leaves the
    // surface unchanged.
    const i64 col = 800 - i64{x};
    const i64 row = 599 - i64{y};
    if (col >= 0 && row >= 0 && col < s->width && row < s->height &&
        s->mask[static_cast<std::size_t>(row * s->width + col)] != 0)
      return stop(kPasteBobCmp, "sprite column 800 on the last surface row");
  }
  const Span span = clipped_span(*s, x, y, clip);
  // A sprite clipped away entirely counts as drawn, not as an error.
  if (span.row0 >= span.row1 || span.col0 >= span.col1) return {};
  // Every offset stays inside the surface: rows end at 599 and columns at
  // 800, and on the last row at 799 (an opaque pixel at column 800 there was
  // refused above, so leaving the column out changes nothing).
  const auto row_end = [&](i64 i) { return y + i == 599 ? std::min<i64>(span.col1, 800 - i64{x}) : span.col1; };
  ov_core::u8* surface = renderer_->surface_.data();
  const ov_core::u8* table = mode == 1 ? assets_->shadow().data() : assets_->lighting().data();
  const ov_core::u8* ramp = kRamps[mode == 3 ? player : 0];
  for (i64 i = span.row0; i < span.row1; ++i) {
    const ov_core::u8* colour = s->colour_row(static_cast<ov_core::u32>(i));
    const ov_core::u8* mask = s->mask_row(static_cast<ov_core::u32>(i));
    ov_core::u8* row = surface + (i64{y} + i) * 800 + x;
    const i64 end = row_end(i);
    for (i64 j = span.col0; j < end; ++j) {
      if (mask[j] == 0) continue;
      switch (mode) {
        case 0:
          row[j] = colour[j];
          break;
        case 1:
        case 2:
          // The table is indexed by the pixel already on the surface. The sprite lends its mask
          // alone; its colours are not used.
          row[j] = table[row[j]];
          break;
        default: {
          const ov_core::u8 c = colour[j];
          // Player 1 turns 0xA3 into entry 3 of the second ramp, 0x94. Colours outside 0xA0 to
          // 0xA7 pass unchanged, and player 0's ramp maps them to themselves.
          row[j] = (c >= 0xA0 && c <= 0xA7) ? ramp[c - 0xA0] : c;
        }
      }
    }
  }
  return {};
}

Status Context::shadow(i32 x, i32 y, ov_core::u32 id, ov_core::u32 light) {
  const bool lit = (light & 1) != 0;
  observe(lit ? "PasteEclairCmp" : "PasteOmbreCmp", lit ? kPasteEclairCmp : kPasteOmbreCmp,
          {static_cast<ov_core::u32>(x), static_cast<ov_core::u32>(y), id, 1});
  return raster(id, x, y, lit ? 2 : 1, 0, clip_);
}

// --- Boxes --------------------------------------------------------------------------

Status Context::filled(i32 x0, i32 y0, i32 x1, i32 y1, ov_core::u32 colour) {
  // Coordinates are cut to signed 16 bits before they are recorded or clipped, so 65535 means -1.
  const i32 a = static_cast<i16>(x0), b = static_cast<i16>(y0), c = static_cast<i16>(x1), d = static_cast<i16>(y1);
  observe("FilledBox", kFilledBox,
          {static_cast<ov_core::u32>(a), static_cast<ov_core::u32>(b), static_cast<ov_core::u32>(c),
           static_cast<ov_core::u32>(d), colour & 0xFF, 1});
  const i64 left = std::max<i64>({a, clip_.left, 0});
  const i64 top = std::max<i64>({b, clip_.top, 0});
  const i64 right = std::min<i64>({c, clip_.right, 799});
  const i64 bottom = std::min<i64>({d, clip_.bottom, 599});
  // Corners given in reverse order draw nothing here, whereas outline swaps them.
  if (right < left || bottom < top) return {};
  for (i64 row = top; row <= bottom; ++row) {
    std::fill_n(renderer_->surface_.data() + row * 800 + left, right - left + 1, static_cast<ov_core::u8>(colour));
  }
  return {};
}

Status Context::outline(i32 x0, i32 y0, i32 x1, i32 y1, ov_core::u32 colour, ov_core::u32 clipped) {
  observe("Box", kBox,
          {static_cast<ov_core::u32>(x0), static_cast<ov_core::u32>(y0), static_cast<ov_core::u32>(x1),
           static_cast<ov_core::u32>(y1), colour & 0xFF, clipped});
  i64 left = 0, top = 0, right = 0, bottom = 0;
  if ((clipped & 1) != 0) {
    left = clip_.left, top = clip_.top, right = clip_.right, bottom = clip_.bottom;
  } else {
    OV_ASSIGN(const ov_core::u16 width, u16(mm::kScreenWidth));
    OV_ASSIGN(const ov_core::u16 height, u16(mm::kScreenHeight));
    right = i64{width} - 1;
    bottom = i64{height} - 1;
  }
  // A box wholly past one edge of the bounds is dropped before clamping, which would otherwise
  // pull it back onto that edge.
  if (y1 < top || y0 > bottom || x0 > right || x1 < left) return {};
  // The sides are clamped, not left out: a box that runs past the bounds gets its line along the
  // boundary.
  i64 xa = std::max<i64>(x0, left), xb = std::min<i64>(x1, right);
  i64 ya = std::max<i64>(y0, top), yb = std::min<i64>(y1, bottom);
  if (xa > xb) std::swap(xa, xb);
  if (ya > yb) std::swap(ya, yb);
  // The bounds come from the clip or from the screen size in memory and may exceed the 800 by 600
  // surface, so the corners are checked before the first pixel is written.
  if (yb > 599 || xb > 799 || xa < 0 || ya < 0) return invalid("Box outside physical surface");
  ov_core::u8* s = renderer_->surface_.data();
  const auto c = static_cast<ov_core::u8>(colour);
  std::fill(s + ya * 800 + xa, s + ya * 800 + xb + 1, c);
  std::fill(s + yb * 800 + xa, s + yb * 800 + xb + 1, c);
  for (i64 row = ya; row <= yb; ++row) {
    s[row * 800 + xa] = c;
    s[row * 800 + xb] = c;
  }
  return {};
}

// --- Grey remap ---------------------------------------------------------------------

Status Context::remap_sprite(i32 x, i32 y, ov_core::u32 id) {
  OV_ASSIGN(const render_assets::Sprite* s, sprite(id));
  // The table's address and its 256 entries come straight from the image, so writes held in the
  // overlay do not affect them.
  OV_ASSIGN(const ov_core::u32 table_address, image_->u32(mm::kGreyTable));
  OV_ASSIGN(const ByteView table, image_->read(table_address, 256));
  const Span span = clipped_span(*s, x, y, clip_);
  ov_core::u8* surface = renderer_->surface_.data();
  for (i64 i = span.row0; i < span.row1; ++i) {
    for (i64 j = span.col0; j < span.col1; ++j) {
      if (s->mask[static_cast<std::size_t>(i * s->width + j)] == 0) continue;
      const i64 offset = (i64{y} + i) * 800 + x + j;
      // Column 800 of row 599 gives 599 x 800 + 800 = 480000, one past the last pixel. On earlier
      // rows column 800 is the next row's first pixel and is remapped there. Pixels handled before
      // a stop stay remapped.
      if (offset < 0 || offset >= i64{kSurfaceSize})
        return stop(kPasteGrisCmp, "grey remap column 800 on the last surface row");
      surface[offset] = table[surface[offset]];
    }
  }
  return {};
}

// --- Saved background ---------------------------------------------------------------

Status Context::restore_background() {
  OV_ASSIGN(const ov_core::u16 ux, u16(mm::kSavedBackgroundX));
  OV_ASSIGN(const ov_core::u16 uy, u16(mm::kSavedBackgroundY));
  OV_ASSIGN(const ov_core::u16 w, u16(mm::kSavedBackgroundWidth));
  OV_ASSIGN(const ov_core::u16 h, u16(mm::kSavedBackgroundHeight));
  OV_ASSIGN(const ov_core::u32 pointer, u32(mm::kSavedBackgroundPixels));
  // The position is signed, so the saved rectangle may begin left of or above the surface.
  const i32 x = static_cast<i16>(ux);
  const i32 y = static_cast<i16>(uy);
  if (u64{w} * h > kSurfaceSize)
    return stop(kRestoreBackground, "saved-background geometry outside captured screen domain");
  OV_ASSIGN(const Bytes source, read(pointer, std::size_t{w} * h));
  observe("PasteBob", kPasteBob, {static_cast<ov_core::u32>(x), static_cast<ov_core::u32>(y), w, h, pointer});
  // With x = -10 and w = 50 the columns run from 0 to 40, and each copied row starts at byte 10 of
  // its source row.
  const i32 xs = std::max(x, 0);
  const i32 xe = std::min(x + i32{w}, 800);
  for (i32 i = 0; i < h; ++i) {
    const i32 row = y + i;
    if (row < 0 || row > 599 || xs >= xe) continue;
    std::memcpy(renderer_->surface_.data() + row * 800 + xs, source.data() + i * w + (xs - x),
                static_cast<std::size_t>(xe - xs));
  }
  // The flags change after the pixels are back, so a failed read of the source leaves them as they
  // were.
  OV_TRY(put_u8("restaurar_fundo_u8", mm::kRestoreBackground, 0));
  OV_TRY(put_u8("forcar_desenho_u8", mm::kEventPending, 1));
  OV_ASSIGN(const ov_core::u8 flag, u8(mm::kBackgroundFlag));
  if (flag != 0) OV_TRY(put_u8("fond_u8", mm::kBackgroundFlag, 0));
  return {};
}

// --- Legacy rand --------------------------------------------------------------------

Result<ov_core::u32> Context::crt_rand() {
  // The seed is looked up through the thread data pointer only while the getter holds the expected
  // value; with another getter the seed's place is not known.
  OV_ASSIGN(const ov_core::u32 getter, u32(mm::kThreadGetter));
  if (getter != mm::kThreadGetterValue) return stop(mm::kRandThreadGetterSite, "rand thread-data getter");
  OV_ASSIGN(const ov_core::u32 thread, u32(mm::kThreadDataPointer));
  const ov_core::u32 seed_address = thread + 12;
  if (seed_address == 0) return ov_core::u32{0};
  OV_ASSIGN(const ov_core::u32 seed, u32(seed_address));
  // Unsigned arithmetic wraps at 32 bits, as the generator needs. Seed 1 gives 1103527590, whose
  // bits 16 to 30 make the result 16838; results lie between 0 and 32767.
  const ov_core::u32 next = seed * 1103515245u + 12345u;
  // The new seed is stored before returning, so the next call in this context continues the
  // sequence from it.
  OV_TRY(put_u32("crt_seed", seed_address, next));
  return (next >> 16) & 0x7FFF;
}

}  // namespace ov_core::render
