// The render pass: one frame of the game screen in the legacy drawing order
// (the frame-rate bookkeeping, the draw divisor, the terrain pass, the two
// compose passes over the view, the drag outline and the panel), and what the
// frame hands back: its observations, where it stopped, and its effects on
// the legacy random sources.
#include <algorithm>
#include <cstring>
#include <string>

#include "input/display_configuration.hpp"
#include "input/screen_steps.hpp"
#include "render/render.hpp"
#include "state/game_modes.hpp"
#include "state/memory_map.hpp"
#include "state/projectile_record.hpp"
#include "state/unit_record.hpp"

namespace ov_core::render {

namespace mm = memory_map;

namespace {

constexpr u32 kSurfaceAddress = 0x8000000;  // the address the host's surface is locked at

constexpr u32 kMapBytes = 65536;
constexpr u32 kTerrainBytes = 2 * kMapBytes;
constexpr u32 kProjectiles = 100;
constexpr u8 kUnitLayer = 0xAB;

// The overlay entries that outlive a frame: the restore-background request
// and the saved-background rectangle.
bool carried(u32 address) {
  return address == mm::kRestoreBackground ||
         (address >= mm::kSavedBackgroundX && address < mm::kSavedBackgroundHeight + 2);
}

Status lock_surface(Context& c) {
  OV_ASSIGN(const u32 locks, c.u32(mm::kSurfaceLocks));
  OV_ASSIGN(const u32 pointer, c.u32(mm::kSurfacePointer));
  if (locks == 0 || pointer == 0) {
    OV_TRY(c.put_u32("pitch_u32", mm::kSurfaceWidth, 800));
    OV_TRY(c.put_u32("dd_ponteiro_u32", mm::kSurfacePointer, kSurfaceAddress));
  }
  return {};
}

struct Listed {
  u16 cell;
  u8 layer;  // units: the draw layer byte
  u32 index;
};

}  // namespace

// --- Creation --------------------------------------------------------------------------

static Status check_cache(const TerrainCache& cache) {
  if (cache.keys.size() != render_assets::kCacheKeyBytes || cache.blocks.size() != render_assets::kCacheBlockBytes ||
      cache.cursor > 255)
    return invalid("terrain cache dimensions/cursor");
  return {};
}

Result<Renderer> Renderer::create(std::shared_ptr<const render_assets::Assets> assets, ByteView surface,
                                  TerrainCache cache) {
  OV_TRY(check_cache(cache));
  if (surface.size() != kSurfaceSize) return invalid("initial surface must have 480000 indices");
  if (!assets) return invalid("renderer without assets");
  Renderer r;
  r.surface_.assign(surface.begin(), surface.end());
  r.cache_ = std::move(cache);
  r.assets_ = std::move(assets);
  return r;
}

Status Renderer::reset(ByteView surface, TerrainCache cache) {
  OV_TRY(check_cache(cache));
  if (surface.size() != kSurfaceSize) return invalid("surface size");
  surface_.assign(surface.begin(), surface.end());
  cache_ = std::move(cache);
  cached_frame_.reset();
  saved_background_.reset();
  text_probes_.reset();
  persistent_.clear();
  ++generation_;
  return {};
}

void Renderer::prepare_from(const Renderer& source) {
  if (this == &source) return;
  recording_ = source.recording_;
  persistent_ = source.persistent_;
  surface_.assign(source.surface_.begin(), source.surface_.end());
  cache_.keys.assign(source.cache_.keys.begin(), source.cache_.keys.end());
  cache_.blocks.assign(source.cache_.blocks.begin(), source.cache_.blocks.end());
  cache_.cursor = source.cache_.cursor;
  assets_ = source.assets_;
  clock_override_ = source.clock_override_;
  generation_ = source.generation_;
  cached_frame_ = source.cached_frame_;
  text_probes_ = source.text_probes_;
  if (source.saved_background_) {
    if (!saved_background_) saved_background_.emplace();
    saved_background_->base = source.saved_background_->base;
    saved_background_->bytes.assign(source.saved_background_->bytes.begin(), source.saved_background_->bytes.end());
  } else {
    saved_background_.reset();
  }
}

// --- Finishing a frame --------------------------------------------------------------------

Result<std::optional<RandEffect>> crt_effect(const memory::MemoriaJogo& image, const Overlay& overlay) {
  if (overlay.empty()) return std::optional<RandEffect>{};
  OV_ASSIGN(const std::optional<u32> getter, image.optional_u32(mm::kThreadGetter));
  if (!getter || *getter != mm::kThreadGetterValue) return std::optional<RandEffect>{};
  OV_ASSIGN(const std::optional<u32> thread, image.optional_u32(mm::kThreadDataPointer));
  if (!thread) return std::optional<RandEffect>{};
  const u32 seed_address = *thread + 12;
  if (seed_address == 0) return std::optional<RandEffect>{};
  const auto it = overlay.lower_bound(seed_address);
  if (it == overlay.end() || u64{it->first} >= u64{seed_address} + 4) return std::optional<RandEffect>{};
  OV_ASSIGN(const u32 before, image.u32(seed_address));
  u8 bytes[4];
  le::put_u32(bytes, before);
  for (u32 i = 0; i < 4; ++i) {
    if (const auto w = overlay.find(seed_address + i); w != overlay.end()) bytes[i] = w->second;
  }
  return std::optional<RandEffect>(RandEffect{seed_address, before, le::u32_at(bytes)});
}

Outcome Renderer::finish(Context& context, u32 disposition, std::optional<Error> stop, bool with_hud) {
  Outcome out;
  // The restore-background request and rectangle outlive the frame.
  for (const auto& [address, byte] : context.overlay()) {
    if (carried(address)) persistent_[address] = byte;
  }
  if (disposition != 1) ++generation_;
  out.observations = std::move(context.observations());
  if (stop) {
    out.stop_address = stop->address();
    out.stop_text = std::string(stop->text());
  }
  out.consumed_text_probes = context.consumed_text_probes();
  out.disposition = disposition;
  out.render_kind = with_hud ? 1 : 0;
  return out;
}

// --- The frame ------------------------------------------------------------------------------

Result<Outcome> Renderer::render(const memory::MemoriaJogo& image, bool with_hud) {
  Context c(*this, image, persistent_);
  std::optional<Error> stop;
  u32 disposition = 0;
  OV_ASSIGN(const u8 mode, c.u8(mm::kGameMode));
  Result<u32> drawn = u32{0};
  if (mode == game_mode::kEventMovie) {
    // The event movie: only the event panel.
    drawn = [&]() -> Result<u32> {
      OV_TRY(lock_surface(c));
      OV_ASSIGN(const u32 pointer, c.u32(mm::kSurfacePointer));
      OV_TRY(c.put_u32("superficie_u32", mm::kMenuWord, pointer));
      OV_TRY(c.event_affiche());
      return u32{0};
    }();
  } else if (mode == game_mode::kPlay) {
    drawn = game_frame(c, image, with_hud);
  } else {
    drawn =
        Unexpected<Error>(Error::stop(screen_steps::kAffGameModeSite, "AffGame mode: only 0x12 and 0x16 are composed"));
  }
  if (drawn) {
    disposition = *drawn;
  } else if (drawn.error().kind() == Error::Kind::Stop) {
    stop = std::move(drawn).error();
    disposition = 2;
  } else {
    return Unexpected<Error>(std::move(drawn).error());
  }
  // A drawn frame must have used every text probe it was given.
  if (disposition == 0 && text_probes_ && !text_probes_->empty()) return invalid("Unconsumed AffText probe boundary");
  // The random sources: the permutation index and the rand seed word.
  OV_ASSIGN(const u8 index_before, image.u8(mm::kPermutationIndex));
  OV_ASSIGN(std::optional<RandEffect> effect, crt_effect(image, c.overlay()));
  const auto index = c.overlay().find(mm::kPermutationIndex);
  Outcome out = finish(c, disposition, std::move(stop), with_hud);
  out.index_before = index_before;
  out.index_changed = index != c.overlay().end();
  out.index_after = out.index_changed ? index->second : 0;
  out.rand_effect = effect;
  return out;
}

// --- The frame's steps, in the order the frame takes them --------------------------------

namespace {

// The view: its origin on the map and its size, in cells.
struct MapView {
  u16 x = 0, y = 0, w = 0, h = 0;
};

// The maps the passes read, straight from the image, for the viewer.
struct Maps {
  ByteView terrain, codes, phases, discovery, visibility;

  u16 word(u16 cell) const { return le::u16_at(terrain.data() + 2u * cell); }
};

// The units or the projectiles in sight near the view, in drawing order,
// with the table their records lie in.
struct Sighted {
  ByteView table;
  std::vector<Listed> list;
};

// The frame-rate counter and the tick; once a second the rate's two digits.
Status count_frame_rate(Context& c) {
  OV_ASSIGN(const u16 counter, c.u16(mm::kFpsCounter));
  u16 fps = static_cast<u16>(counter + 1);
  OV_TRY(c.put_u16("fps_contador_u16", mm::kFpsCounter, fps));
  u32 tick = 0;
  if (c.clock_override()) {
    tick = *c.clock_override();
  } else {
    OV_ASSIGN(tick, c.u32(mm::kFpsTick));
    if (tick == 0) tick = 1500;
  }
  OV_TRY(c.put_u32("fps_tick_u32", mm::kFpsTick, tick));
  OV_ASSIGN(const u32 last, c.u32(mm::kFpsLastTick));
  if (tick - last >= 1000) {
    OV_TRY(c.put_u32("fps_ultimo_tick_u32", mm::kFpsLastTick, tick));
    if (fps >= 100) {
      OV_TRY(c.put_u16("fps_contador_u16", mm::kFpsCounter, 99));
      fps = 99;
    }
    const u8 digits[3] = {static_cast<u8>('0' + fps / 10), static_cast<u8>('0' + fps % 10), 0};
    OV_TRY(c.put("fps_digitos", mm::kFpsDigits, digits));
    OV_TRY(c.put_u16("fps_contador_u16", mm::kFpsCounter, 0));
  }
  return {};
}

// The text page number's digits over the start of their field.
Status write_text_page(Context& c) {
  OV_ASSIGN(const u8 page, c.u8(mm::kF5Cycle));
  const std::string page_text = std::to_string(page);
  OV_ASSIGN(Bytes page_field, c.read(mm::kTextPageDigits, 4));
  std::copy(page_text.begin(), page_text.end(), page_field.begin());
  return c.put("paginas_texto", mm::kTextPageDigits, page_field);
}

// Whether the draw divisor skips this frame; a forced frame is never skipped.
Result<bool> divisor_skips(Context& c) {
  OV_ASSIGN(const u8 forced, c.u8(mm::kEventPending));
  if (forced != 0) return false;
  OV_ASSIGN(const u8 divisor, c.u8(mm::kDivisor));
  if (divisor == 0) return stop(screen_steps::kDrawDivisorSite, "draw divisor 0 faults (DIV)");
  OV_ASSIGN(const u32 frame, c.u32(mm::kFrameCounter));
  return frame % divisor != 0;
}

Result<MapView> read_view(const Context& c) {
  MapView v;
  OV_ASSIGN(v.x, c.u16(mm::kOriginX));
  OV_ASSIGN(v.y, c.u16(mm::kOriginY));
  OV_ASSIGN(v.w, c.u16(mm::kViewWidth));
  OV_ASSIGN(v.h, c.u16(mm::kViewHeight));
  return v;
}

// The view cleared to colour 2 when it is to be recentred.
Status clear_view(const Context& c, const MapView& view, Bytes& surface) {
  OV_ASSIGN(const u8 clear, c.u8(mm::kRecentre));
  OV_ASSIGN(const u16 screen_w, c.u16(mm::kScreenWidth));
  if (clear != 0 && screen_w == 800) {
    const u32 w = std::min<u32>(32u * view.w, 800), h = std::min<u32>(32u * view.h, 600);
    for (u32 row = 0; row < h; ++row) std::memset(surface.data() + row * 800, 2, w);
  }
  return {};
}

// The surface locked for drawing, and handed to the drawers.
Status lock_for_drawing(Context& c) {
  OV_TRY(lock_surface(c));
  OV_ASSIGN(const u32 locks, c.u32(mm::kSurfaceLocks));
  OV_TRY(c.put_u32("dd_travas_u32", mm::kSurfaceLocks, locks + 1));
  OV_ASSIGN(const u32 pointer, c.u32(mm::kSurfacePointer));
  return c.put_u32("superficie_u32", mm::kMenuWord, pointer);
}

// The viewer and the clip rectangle, and the background restored when asked;
// the viewer.
Result<u8> set_viewer_and_clip(Context& c) {
  OV_ASSIGN(const u8 camera, c.u8(mm::kLocalPlayer));
  if (camera > 3) return invalid("camera must be 0..3");
  c.set_camera(camera);
  OV_ASSIGN(const u16 clip_left, c.u16(mm::kClipLeft));
  OV_ASSIGN(const u16 clip_top, c.u16(mm::kClipTop));
  OV_ASSIGN(const u16 clip_right, c.u16(mm::kClipRight));
  OV_ASSIGN(const u16 clip_bottom, c.u16(mm::kClipBottom));
  c.set_clip_rect(Clip{clip_left, clip_top, clip_right, clip_bottom});
  OV_ASSIGN(const u8 restore, c.u8(mm::kRestoreBackground));
  if (restore != 0) OV_TRY(c.restore_background());
  return camera;
}

// The view's margin in cells, once the view is known to lie where the
// terrain pass can draw it whole: its rows of blocks end on the surface (the
// last row starts at most at pixel 568).
Result<i32> checked_margin(const Context& c, const MapView& view) {
  OV_ASSIGN(const u8 margin_byte, c.u8(mm::kViewMargin));
  const auto m = i32{static_cast<i8>(margin_byte)};
  OV_ASSIGN(const u32 pitch, c.u32(mm::kSurfaceWidth));
  OV_ASSIGN(const u16 screen_w, c.u16(mm::kScreenWidth));
  OV_ASSIGN(const u16 screen_h, c.u16(mm::kScreenHeight));
  const bool inside = screen_w == 800 && pitch == 800 && view.w == 25 && screen_h == 600 && view.h >= 1 &&
                      view.h <= 32 && view.x < 256 && view.y < 256 && m >= 0 && view.x <= 231 &&
                      2 * m <= std::min<i32>(view.h, 25) && view.y + view.h <= 256;
  const bool rows_fit = i32{view.h} - m <= 18;
  if (!inside || !rows_fit)
    return stop(display_configuration::kCameraSite, "AffTerrain viewport outside the reconstructed interior domain");
  return m;
}

Result<Maps> read_maps(const Context& c, const memory::MemoriaJogo& image, u8 camera) {
  OV_ASSIGN(const u32 terrain_at, c.u32(mm::kTerrainWords));
  OV_ASSIGN(const u32 codes_at, c.u32(mm::kClassMap));
  OV_ASSIGN(const u32 phases_at, c.u32(mm::kObjectMap));
  OV_ASSIGN(const u32 discovery_at, c.u32(mm::kDiscoveryMaps + 4 * camera));
  OV_ASSIGN(const u32 visibility_at, c.u32(mm::kLightMaps + 4 * camera));
  Maps maps;
  OV_ASSIGN(maps.terrain, image.read(terrain_at, kTerrainBytes));
  OV_ASSIGN(maps.codes, image.read(codes_at, kMapBytes));
  OV_ASSIGN(maps.phases, image.read(phases_at, kMapBytes));
  OV_ASSIGN(maps.discovery, image.read(discovery_at, kMapBytes));
  OV_ASSIGN(maps.visibility, image.read(visibility_at, kMapBytes));
  return maps;
}

// The terrain pass: blocks and ground objects inside the margin.
Status terrain_pass(Context& c, const MapView& view, i32 m, const Maps& maps) {
  for (i32 r = m; r < i32{view.h} - m; ++r) {
    for (i32 k = m; k < 25 - m; ++k) {
      const auto cell = static_cast<u16>((view.x | ((view.y + r) << 8)) + k);
      const u8 discovery = maps.discovery[cell], visibility = maps.visibility[cell];
      u32 word = maps.word(cell);
      if (word >= 0x2BE && word <= 0x439 && (visibility & 0x10) != 0)
        word = 0x15Du + (cell & 7u) + 8u * ((cell >> 8) & 7u);
      OV_TRY(c.block(32 * k, 32 * r, word, discovery, visibility));
      OV_TRY(c.object(32 * k, 32 * r, maps.codes[cell], maps.phases[cell], discovery, visibility, 0));
    }
  }
  return {};
}

// Whether cell (cx, cy) lies near enough to the view for what stands there
// to be drawn.
bool near_view(const MapView& view, u32 cx, u32 cy) {
  return cx >= view.x && cx < u32{view.x} + 27u && cy >= view.y && cy < u32{view.y} + view.h + 10u;
}

// The units in sight near the view, by cell and layer.
Result<Sighted> units_in_sight(const Context& c, const memory::MemoriaJogo& image, const MapView& view,
                               const Maps& maps) {
  Sighted units;
  OV_ASSIGN(const u32 units_at, c.u32(mm::kUnitTablePtr));
  OV_ASSIGN(units.table, image.read(units_at, mm::kUnitSlots * unit::kSize));
  std::vector<Listed>& list = units.list;
  for (u32 i = 0; i < mm::kUnitSlots; ++i) {
    const u8* u = units.table.data() + i * unit::kSize;
    if (u[unit::kState.offset] == 0) continue;
    const u16 cell = le::u16_at(u + unit::kCell.offset);
    if ((maps.discovery[cell] & 0x1F) != 0 || (maps.visibility[cell] & 0x10) != 0) continue;
    if (!near_view(view, cell & 0xFF, cell >> 8)) continue;
    list.push_back({cell, u[kUnitLayer], i});
  }
  for (std::size_t i = 0; i < list.size(); ++i) {
    std::size_t best = i;
    for (std::size_t j = i + 1; j < list.size(); ++j) {
      const Listed& a = list[j];
      const Listed& b = list[best];
      if (a.cell < b.cell || (a.cell == b.cell && a.layer < b.layer)) best = j;
    }
    std::swap(list[i], list[best]);
  }
  return units;
}

// The projectiles in sight near the view, by cell, equal cells from the back.
Result<Sighted> projectiles_in_sight(const Context& c, const memory::MemoriaJogo& image, const MapView& view,
                                     const Maps& maps) {
  Sighted shots;
  OV_ASSIGN(const u32 shots_at, c.u32(mm::kProjectileTable));
  OV_ASSIGN(shots.table, image.read(shots_at, kProjectiles * projectile::kSize));
  std::vector<Listed>& list = shots.list;
  for (u32 k = 0; k < kProjectiles; ++k) {
    const u8* p = shots.table.data() + k * projectile::kSize;
    if (p[0x02] == 0) continue;
    const u16 px = le::u16_at(p + 0x0C), py = le::u16_at(p + 0x0E);
    const auto cell = static_cast<u16>(((py >> 5) << 8) + (px >> 5));
    if ((maps.discovery[cell] & 0x1F) != 0 || (maps.visibility[cell] & 0x1F) != 0) continue;
    if (!near_view(view, px >> 5, py >> 5)) continue;
    list.push_back({cell, 0, k});
  }
  for (std::size_t i = 0; i < list.size(); ++i) {
    std::size_t best = i;
    for (std::size_t j = i + 1; j < list.size(); ++j) {
      if (list[j].cell <= list[best].cell) best = j;
    }
    std::swap(list[i], list[best]);
  }
  return shots;
}

// The listed units on `cell` of the ground layer (layer 0) or the upper
// layers, from `cursor` on; the cursor is left past them.
Status units_on_cell(Context& c, i32 x, i32 y, u16 cell, const Sighted& units, bool upper, std::size_t& cursor) {
  const std::vector<Listed>& list = units.list;
  auto in_layer = [&](const Listed& l) { return (l.layer != 0) == upper; };
  while (cursor < list.size() && !in_layer(list[cursor])) ++cursor;
  while (cursor < list.size() && list[cursor].cell == cell && in_layer(list[cursor])) {
    const u32 index = list[cursor].index;
    OV_TRY(c.unit(x, y, index, units.table.subspan(index * unit::kSize, unit::kSize)));
    ++cursor;
  }
  return {};
}

// The first compose pass: objects, buildings and ground units, cell by cell.
Status ground_compose_pass(Context& c, const MapView& view, const Maps& maps, const Sighted& units) {
  std::size_t cursor = 0;
  for (u32 r = 0; r <= u32{view.h} + 4; ++r) {
    for (u32 k = 0; k <= 32; ++k) {
      const auto cell = static_cast<u16>((view.x | ((view.y + r) << 8)) + k);
      const i32 x = static_cast<i32>(32 * k), y = static_cast<i32>(32 * r);
      const u8 code = maps.codes[cell], discovery = maps.discovery[cell];
      if (code != 0 && (discovery & 0x1F) == 0)
        OV_TRY(c.object(x, y, code, maps.phases[cell], discovery, maps.visibility[cell], 1));
      OV_TRY(c.building(x, y, cell, maps.word(cell), code, discovery));
      OV_TRY(units_on_cell(c, x, y, cell, units, false, cursor));
    }
  }
  return {};
}

// The second compose pass: projectiles and upper units.
Status upper_compose_pass(Context& c, const MapView& view, const Maps& maps, const Sighted& units,
                          const Sighted& shots) {
  std::size_t shot = 0;
  std::size_t cursor = 0;
  for (u32 r = 0; r <= u32{view.h} + 9; ++r) {
    for (u32 k = 0; k <= 32; ++k) {
      const auto cell = static_cast<u16>((view.x | ((view.y + r) << 8)) + k);
      const i32 x = static_cast<i32>(32 * k), y = static_cast<i32>(32 * r);
      while (shot < shots.list.size() && shots.list[shot].cell == cell) {
        const u32 index = shots.list[shot].index;
        OV_TRY(c.projectile(shots.table.subspan(index * projectile::kSize, projectile::kSize), view.x, view.y,
                            maps.visibility[cell]));
        ++shot;
      }
      OV_TRY(units_on_cell(c, x, y, cell, units, true, cursor));
    }
  }
  return {};
}

// The outline of the box being dragged.
Status drag_outline(Context& c, const MapView& view) {
  OV_ASSIGN(const u8 dragging, c.u8(mm::kBoxSelection));
  if (dragging == 0) return {};
  OV_ASSIGN(const u16 x0, c.u16(mm::kBoxX0));
  OV_ASSIGN(const u16 y0, c.u16(mm::kBoxY0));
  OV_ASSIGN(const u16 x1, c.u16(mm::kBoxX1));
  OV_ASSIGN(const u16 y1, c.u16(mm::kBoxY1));
  return c.outline(static_cast<i16>(x0), static_cast<i16>(y0), std::min<i32>(static_cast<i16>(x1), 800),
                   std::min<i32>(static_cast<i16>(y1), 32 * view.h), 1, 1);
}

}  // namespace

Result<u32> Renderer::game_frame(Context& c, const memory::MemoriaJogo& image, bool with_hud) {
  OV_TRY(count_frame_rate(c));
  OV_TRY(write_text_page(c));
  OV_ASSIGN(const u8 hud_variant, c.u8(mm::kEventRunning));
  OV_ASSIGN(const bool skipped, divisor_skips(c));
  if (skipped) return u32{1};
  OV_ASSIGN(const MapView view, read_view(c));
  OV_TRY(clear_view(c, view, surface_));
  OV_TRY(lock_for_drawing(c));
  OV_ASSIGN(const u8 camera, set_viewer_and_clip(c));
  OV_ASSIGN(const i32 margin, checked_margin(c, view));
  OV_ASSIGN(const Maps maps, read_maps(c, image, camera));
  OV_TRY(terrain_pass(c, view, margin, maps));
  OV_ASSIGN(const Sighted units, units_in_sight(c, image, view, maps));
  OV_ASSIGN(const Sighted shots, projectiles_in_sight(c, image, view, maps));
  OV_TRY(ground_compose_pass(c, view, maps, units));
  OV_TRY(upper_compose_pass(c, view, maps, units, shots));
  OV_TRY(drag_outline(c, view));
  // The panel, when the caller asks for it.
  if (with_hud) OV_TRY(c.hud(hud_variant != 0));
  return u32{0};
}

}  // namespace ov_core::render
