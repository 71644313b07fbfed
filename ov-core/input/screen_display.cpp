// AffGame and the display effects of the game view. Drawing itself belongs to
// the renderer; what AffGame leaves in the game's memory is the draw pacing,
// the flip-effect step, the cursor-outside flag and the switch between play
// (mode 18) and a running event movie (mode 22). The flip effect is applied
// only inside the views, structure scenes and projectiles it is known to agree
// with the legacy game on; any other state stops the step.
#include <algorithm>
#include <array>
#include <cstddef>

#include "input/display_configuration.hpp"
#include "input/screen_steps.hpp"
#include "services/event_movies.hpp"
#include "state/codes.hpp"
#include "state/game_modes.hpp"
#include "state/memory_map.hpp"
#include "state/projectile_record.hpp"
#include "state/record_field.hpp"
#include "state/structure_record.hpp"
#include "structures/dismantling.hpp"
#include "util/arith.hpp"
#include "util/bytes.hpp"

namespace ov_core::screen_steps {

namespace {

using memory::MemoriaJogo;

// --- Views the flip effect is admitted at ------------------------------------------
struct Origin {
  u8 x;
  u8 y;
};

constexpr std::array<u8, 11> kSampledColumns = {0, 6, 8, 12, 16, 18, 24, 30, 32, 36, 39};
constexpr std::array<u8, 13> kSampledRows = {0, 6, 7, 12, 14, 18, 21, 24, 28, 30, 35, 36, 42};
constexpr std::array<Origin, 7> kSampledExtra = {{{0, 1}, {1, 3}, {2, 4}, {4, 44}, {12, 40}, {32, 47}, {39, 47}}};
// Top-row columns admitted too when AffGame asks.
constexpr std::array<u8, 14> kTopRowColumns = {1, 2, 3, 4, 5, 7, 9, 10, 11, 13, 14, 15, 17, 31};

bool contains(std::span<const u8> values, u32 v) { return std::find(values.begin(), values.end(), v) != values.end(); }

bool sampled_origin(u32 x, u32 y, bool from_affgame) {
  if (contains(kSampledColumns, x) && contains(kSampledRows, y)) return true;
  for (const Origin& o : kSampledExtra) {
    if (o.x == x && o.y == y) return true;
  }
  if (!from_affgame) return false;
  if (y == 0 && contains(kTopRowColumns, x)) return true;
  return (x == 10 && y == 16) || (x == 19 && y < 20);
}

// --- Structure and projectile scenes --------------------------------------------------
constexpr u8 kStatusDismantled = 3;

// Frames a projectile of `type` may have reached: none for a type outside the
// domain, 256 for the types admitted at any frame.
u32 projectile_frames(u8 type) {
  constexpr std::array<u8, 13> kAnyFrame = {9, 10, 11, 12, 13, 23, 26, 27, 28, 29, 30, 33, 34};
  constexpr std::array<u8, 9> kLongAnimation = {6, 7, 8, 18, 19, 24, 25, 31, 32};
  constexpr std::array<u8, 12> kShortAnimation = {1, 2, 3, 4, 5, 14, 15, 16, 17, 20, 21, 22};
  if (contains(kAnyFrame, type)) return 256;
  if (contains(kLongAnimation, type)) return 32;
  if (contains(kShortAnimation, type)) return 16;
  return 0;
}

// Legacy places of the display checks.
constexpr u32 kViewportSite = 0x4178F7;
constexpr u32 kOriginSite = 0x415B77;
constexpr u32 kSceneSite = 0x407DD3;
constexpr u32 kPaletteSite = 0x43EE95;

// The structures the display effects would draw must be drawable: every
// structure in slot order, or only those of the scene when there is one.
Status structure_scene(const MemoriaJogo& image, const display_configuration::BuildingSet* scene) {
  // The table is read through one view when it lies in one region. Every
  // status and type read then succeeds, so a structure outside the scene,
  // passed over whatever its status, need not be read at all; else each
  // field is read on its own, the status first.
  const auto table =
      image.read(memory_map::kStructureTable, std::size_t{structure::kSize} * memory_map::kStructureSlots);
  for (u32 s = 0; s < memory_map::kStructureSlots; ++s) {
    u8 status = 0;
    u8 type = 0;
    if (table) {
      if (scene != nullptr && !scene->test(s)) continue;
      const ByteView bytes = table->subspan(std::size_t{structure::kSize} * s, structure::kSize);
      status = record::read(bytes, structure::kStatus);
      if (status == 0) continue;
      type = record::read(bytes, structure::kType);
    } else {
      OV_ASSIGN(const u32 record, memory_map::structure_record(s));
      OV_ASSIGN(status, image.get(record, structure::kStatus));
      if (status == 0) continue;
      if (scene != nullptr && !scene->test(s)) continue;
      OV_ASSIGN(type, image.get(record, structure::kType));
    }
    if (status == kStatusDismantled) {
      // A ruin is shown when the dismantle display recognises it, or among
      // the scene's own structures when its type has a ruin picture.
      OV_ASSIGN(const bool recognised, dismantling::admits(image, s));
      if (recognised) continue;
      if (scene != nullptr && type < kStructureTypeCount && type != to_u8(StructureType::Gate)) continue;
      return unported("BatimentEstHabiter display mode3", kRuinSite);
    }
    if (type >= kStructureTypeCount) return unported("AffGame", kSceneSite);
  }
  return {};
}

// The live projectiles' frames must be within their type's frames.
Status projectile_scene(const MemoriaJogo& image, bool with_runtime) {
  OV_ASSIGN(const u32 table, image.u32(memory_map::kProjectileTable));
  // The records read through one view when they lie in one region, else
  // field by field.
  const auto records = image.read(table, std::size_t{projectile::kSize} * projectile::kSlots);
  for (u32 i = 0; i < projectile::kSlots; ++i) {
    u8 type = 0;
    u8 frame = 0;
    if (records) {
      const ByteView bytes = records->subspan(std::size_t{projectile::kSize} * i, projectile::kSize);
      if (record::read(bytes, projectile::kActive) == 0) continue;
      type = record::read(bytes, projectile::kKind);
      frame = record::read(bytes, projectile::kFrame);
    } else {
      const u32 record = table + projectile::kSize * i;
      OV_ASSIGN(const u8 state, image.get(record, projectile::kActive));
      if (state == 0) continue;
      OV_ASSIGN(type, image.get(record, projectile::kKind));
      OV_ASSIGN(frame, image.get(record, projectile::kFrame));
    }
    if (frame >= projectile_frames(type)) {
      return unported(with_runtime ? "AffGame" : "Display projectile domain", kProjectileSite);
    }
  }
  return {};
}

Status palette_present(const MemoriaJogo& image) {
  OV_ASSIGN(const u32 palette, image.u32(memory_map::kPaletteWord));
  if (palette == 0) return unported("DDSetPalette CreatePalette", kPaletteSite);
  return {};
}

// Keeps the cursor-outside flag while host input runs.
Status cursor_outside(MemoriaJogo& image) {
  OV_ASSIGN(const u8 margin_byte, image.u8(memory_map::kViewMargin));
  OV_ASSIGN(const u16 view_w, image.u16(memory_map::kViewWidth));
  OV_ASSIGN(const u16 view_h, image.u16(memory_map::kViewHeight));
  OV_ASSIGN(const u16 mx, image.u16(memory_map::kMouseX));
  OV_ASSIGN(const u16 my, image.u16(memory_map::kMouseY));
  OV_ASSIGN(const u8 outside, image.u8(memory_map::kCursorOutside));
  const i32 margin = arith::sext8(margin_byte);
  const i32 left = 32 * margin;
  const i32 right = 32 * (view_w - margin);
  const i32 bottom = 32 * (view_h - margin);
  const i32 x = mx;
  const i32 y = my;
  if (outside == 1 && left < x && x < right && left < y && y < bottom)
    return image.set_u8(memory_map::kCursorOutside, 0);
  if (outside == 0 && (x < left || y < left || x > right || y > bottom))
    return image.set_u8(memory_map::kCursorOutside, 1);
  return {};
}

Result<u32> affgame_event(MemoriaJogo& image) {
  OV_TRY(event_movies::affiche(image));
  OV_TRY(menu_flip_step(image));
  OV_ASSIGN(const u8 pending, image.u8(memory_map::kEventRunning));
  if (pending != 0) return u32{pending};
  OV_TRY(image.set_u8(memory_map::kGameMode, game_mode::kPlay));
  OV_TRY(palette_present(image));
  return 0u;
}

Result<u32> affgame_play(MemoriaJogo& image) {
  // Draw pacing.
  OV_ASSIGN(const u8 e0, image.u8(memory_map::kEventRunning));
  OV_ASSIGN(const u8 every, image.u8(memory_map::kEventPending));
  OV_ASSIGN(const u32 f, image.u32(memory_map::kFrameCounter));
  if (every == 0) {
    OV_ASSIGN(const u8 divisor, image.u8(memory_map::kDivisor));
    if (divisor == 0) return unported("AffGame divisor zero", kDrawDivisorSite);
    if (f % divisor != 0) return f / divisor;
  }
  // An 800-wide screen ends a pending recentre.
  OV_ASSIGN(const u8 recentre, image.u8(memory_map::kRecentre));
  if (recentre != 0) {
    OV_ASSIGN(const u16 width, image.u16(memory_map::kScreenWidth));
    if (width == 800) OV_TRY(image.set_u8(memory_map::kRecentre, 0));
  }
  // No marker animation.
  OV_ASSIGN(const u16 marker, image.u16(memory_map::kMarker));
  if (marker != 0xFFFF) return unported("AffGame marker animation", kMarkerSite);
  // The display effects, one more than the F5 cycle.
  OV_ASSIGN(const u8 f5, image.u8(memory_map::kF5Cycle));
  OV_TRY(display_effects_for(image, u32{f5} + 1, true));
  // A running event movie displays too.
  if (e0 != 0) OV_TRY(event_movies::affiche(image));
  if (image.runtime()) OV_TRY(cursor_outside(image));
  OV_TRY(image.set_u8(memory_map::kEventPending, 0));
  OV_ASSIGN(const u8 e1, image.u8(memory_map::kEventRunning));
  // Palette.
  u32 base = 0;
  if ((e0 == 0 && f % 5 == 0) || (e0 != 0 && e1 == 0)) {
    OV_TRY(palette_present(image));
    OV_TRY(image.set_u8(memory_map::kEventPending, 1));
  } else {
    base = (f / 5) & 0xFFFFFF00u;
  }
  // A movie about to show takes the screen.
  if (e1 != 0) OV_TRY(image.set_u8(memory_map::kGameMode, game_mode::kEventMovie));
  return base | e1;
}

}  // namespace

Result<u32> affgame(MemoriaJogo& image) {
  OV_ASSIGN(const u8 mode, image.u8(memory_map::kGameMode));
  if (mode == game_mode::kEventMovie) return affgame_event(image);
  if (mode == game_mode::kPlay) return affgame_play(image);
  return unported("AffGame mode", kAffGameModeSite);
}

Status display_effects(MemoriaJogo& image, u32 count) {
  if (count == 2) {
    OV_TRY(display_configuration::restore_terrain_flip_effects(image));
    return {};
  }
  return display_effects_for(image, count, false);
}

Status display_effects_for(MemoriaJogo& image, u32 count, bool from_affgame) {
  // The sampled viewport only.
  OV_ASSIGN(const u16 view_w, image.u16(memory_map::kViewWidth));
  OV_ASSIGN(const u16 view_h, image.u16(memory_map::kViewHeight));
  if (view_w != display_configuration::kViewCellsX || view_h != display_configuration::kViewCellsY) {
    return unported("Display effect viewport", kViewportSite);
  }
  // The view, or the scene's structures.
  const bool with_runtime = image.runtime().has_value();
  OV_ASSIGN(const u8 mode, image.u8(memory_map::kGameMode));
  display_configuration::BuildingSet scene;
  const bool use_scene = with_runtime && from_affgame && mode == game_mode::kPlay;
  if (use_scene) {
    OV_ASSIGN(scene, display_configuration::scene_building_indices(image));
  } else {
    OV_ASSIGN(const u16 x, image.u16(memory_map::kOriginX));
    OV_ASSIGN(const u16 y, image.u16(memory_map::kOriginY));
    if (!sampled_origin(x, y, from_affgame)) {
      return unported(with_runtime ? "AffGame" : "Display effect sampled origin", kOriginSite);
    }
  }
  // The structures and projectiles on show.
  OV_TRY(structure_scene(image, use_scene ? &scene : nullptr));
  OV_TRY(projectile_scene(image, with_runtime));
  // The flip effect.
  for (u32 pass = 0; pass < count; ++pass) {
    OV_ASSIGN(const u8 counter, image.u8(memory_map::kFlipCounter));
    if (counter == 0) continue;
    OV_ASSIGN(const u8 index, image.u8(memory_map::kPermutationIndex));
    OV_TRY(image.set_u8(memory_map::kPermutationIndex, static_cast<u8>(index + 1)));
    OV_ASSIGN(const u8 tick, image.u8(memory_map::kFrameCounter));
    if ((tick & 1u) == 0) OV_TRY(image.set_u8(memory_map::kFlipCounter, static_cast<u8>(counter - 1)));
  }
  return {};
}

Status menu_flip_step(MemoriaJogo& image) {
  // Nothing to do once the counter is 0.
  OV_ASSIGN(const u8 counter, image.u8(memory_map::kFlipCounter));
  if (counter == 0) return {};
  // The step consumes one permutation entry.
  OV_ASSIGN(const u8 index, image.u8(memory_map::kPermutationIndex));
  OV_TRY(image.u8(memory_map::kPermutation + index));
  OV_TRY(image.set_u8(memory_map::kPermutationIndex, static_cast<u8>(index + 1)));
  // The counter falls on even ticks.
  OV_ASSIGN(const u8 tick, image.u8(memory_map::kFrameCounter));
  if ((tick & 1u) == 0) OV_TRY(image.set_u8(memory_map::kFlipCounter, static_cast<u8>(counter - 1)));
  return {};
}

Result<Bytes> cstring(const MemoriaJogo& image, u32 address) {
  Bytes out;
  for (u64 at = address;; ++at) {
    if (at > 0xFFFFFFFFu) return unported("MenuInit unterminated path", address);
    OV_ASSIGN(const u8 byte, image.u8(static_cast<u32>(at)));
    if (byte == 0) return out;
    out.push_back(byte);
  }
}

}  // namespace ov_core::screen_steps
