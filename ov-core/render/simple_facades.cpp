// Gates and walls, which only rise from the bottom as they are built; the
// type-1 building with its animated crest; and the construction facade that
// draws the two cave-like buildings while they are built, idle or sinking.
#include <algorithm>

#include "render/drawer_addresses.hpp"
#include "render/render.hpp"
#include "render/render_buildings_fields.hpp"

namespace ov_core::render {

namespace mm = memory_map;
namespace bf = building_fields;

namespace {

// Shows construction by moving the clip rectangle, not by changing sprites. A facade turns
// progress into a level, sets a clip from it and then pastes, so the clip has to come before the
// paste it limits. Gates and walls need a single clip; the larger buildings use scaffold_only
// below level 100 and reveal_line from 100 on, which leaves its second clip in force for the body.
// Once built, the larger buildings may sink instead, and the grey and flame passes follow the
// position they sank to.
struct Piece {
  ov_core::u32 sprite;
  i32 dx, dy;
};

// The pieces are pasted from first to last, so a later one covers an earlier one where they
// overlap. Offsets count from the building's top-left corner.
constexpr Piece kParts2ed[] = {{7032, 0, 0}, {7049, 74, 5}, {7033, 89, 95}, {7041, 151, 131}, {7057, 18, 63}};
constexpr Piece kParts30d[] = {{7094, 0, 0},   {7095, 3, 10},  {7103, 43, 0}, {7111, 60, 23},
                               {7119, 64, 41}, {7127, 12, 46}, {7135, 21, 16}};
// The only piece the facade treats specially. It occurs in kParts30d alone, so the door rules do
// not affect the other variant.
constexpr ov_core::u32 kDoor = 7119;

// What differs between the two buildings sharing one drawing path. dx and dy lead from the given
// point back to the building's corner, and reveal is the height in pixels that the construction
// clip sweeps.
struct Variant {
  const Piece* parts;
  std::size_t count;
  i32 dx, dy;
  i32 reveal;
  ov_core::u32 scaffold;
  ov_core::u32 flames;
};

// The count bounds both piece loops and is written by hand, so it must change together with its
// table.
constexpr Variant kVariant2ed{kParts2ed, 5, 150, 93, 153, 7031, 2};
constexpr Variant kVariant30d{kParts30d, 7, 57, 47, 97, 7093, 3};

struct View {
  i32 w, h;  // pixels
};

// The view size is stored in cells of 32 pixels: a width of 20 gives 640.
Result<View> view_pixels(const Context& c) {
  OV_ASSIGN(const ov_core::u16 w, c.u16(mm::kViewWidth));
  OV_ASSIGN(const ov_core::u16 h, c.u16(mm::kViewHeight));
  return View{32 * i32{w}, 32 * i32{h}};
}

// The first construction phase: the scaffold revealed from the bottom.
Status scaffold_only(Context& c, i32 ax, i32 ay, i32 reveal, ov_core::u32 L, ov_core::u32 scaffold, View v) {
  // With a reveal of 188 and level 25 the clip starts 141 pixels below ay, so the lowest 47 rows
  // show. The clamp keeps a building that starts above the view from giving a negative edge.
  const i32 top = std::max(s16(ay + (100 - static_cast<i32>(L)) * reveal / 100), 0);
  OV_TRY(c.set_clip(static_cast<ov_core::u32>(std::max(ax, 0)), static_cast<ov_core::u32>(top),
                    static_cast<ov_core::u32>(v.w - 1), static_cast<ov_core::u32>(v.h - 1)));
  return c.bob(ax, ay, scaffold, 1, 0, 0);
}

// The second phase: the scaffold above the reveal line, the building below.
Status reveal_line(Context& c, i32 ax, i32 ay, i32 reveal, ov_core::u32 L, ov_core::u32 scaffold, View v) {
  // At level 100 the line lies at ay + reveal, at 150 halfway up, and at 200 at ay itself.
  const i32 line = s16(ay + (200 - static_cast<i32>(L)) * reveal / 100);
  OV_TRY(c.set_clip(0, 0, static_cast<ov_core::u32>(v.w - 1), static_cast<ov_core::u32>(std::min(v.h - 1, line))));
  OV_TRY(c.bob(ax, ay, scaffold, 1, 0, 0));
  // This clip stays set on return: the caller must paste the body next, and it then appears only
  // from the line down.
  return c.set_clip(static_cast<ov_core::u32>(std::max(ax, 0)), static_cast<ov_core::u32>(std::max(line, 0)),
                    static_cast<ov_core::u32>(v.w - 1), static_cast<ov_core::u32>(v.h - 1));
}

// A gate or wall sprite past the catalogue is called but draws nothing.
Status plain_if_known(Context& c, i32 x, i32 y, ov_core::u32 sprite) {
  // Valid sprite numbers run from 1 to the count inclusive. Anything else is reported through
  // observe and still counts as success, so the rest of the drawing goes on.
  if (sprite == 0 || sprite > c.assets().sprite_count()) {
    c.observe("PasteBobCmp", kPasteBobCmp, {static_cast<ov_core::u32>(x), static_cast<ov_core::u32>(y), sprite, 1});
    return {};
  }
  return c.bob(x, y, sprite, 1, 0, 0);
}

// The clip of a gate or wall: from the cell's top shifted by the level, down.
Status wall_clip(Context& c, i32 x, i32 y, ov_core::u32 L) {
  OV_ASSIGN(const View v, view_pixels(c));
  const i32 lv = static_cast<i32>(L & 0xFFFF);
  // Level 50 puts the top 16 pixels below y and level 100 puts it at y. Higher levels lift it
  // above the cell, up to 32 pixels at 200, which uncovers sprites taller than one cell.
  const i32 top = std::max(s16(y + 32 * (100 - lv) / 100), 0);
  return c.set_clip(static_cast<ov_core::u32>(std::max(x, 0)), static_cast<ov_core::u32>(top),
                    static_cast<ov_core::u32>(v.w - 1) & 0xFFFF, static_cast<ov_core::u32>(v.h - 1) & 0xFFFF);
}

}  // namespace

// --- Gates and walls ---------------------------------------------------------------------------------

Status Context::gate_facade(i32 x, i32 y, ByteView record) {
  const bf::Building b{record};
  OV_ASSIGN(const ov_core::u32 time, construction_time(*this, b.type()));
  // The level is a division by this time, so zero has to stop the drawing first.
  if (time == 0) return stop(kDamageLevel, "BatimentGetEtat zero maximum health");
  OV_TRY(wall_clip(*this, x, y, (ov_core::u32{b.progress()} * 200u) / time));
  // A non-zero order parameter selects the second set of door frames, which is pasted 5 pixels
  // right and 4 down.
  if (b.get(structure::kOrderParameter) != 0)
    return plain_if_known(*this, x + 5, y + 4, 7608u + b.get(structure::kDoorFrame));
  return plain_if_known(*this, x, y, 7576u + b.get(structure::kDoorFrame));
}

Status Context::wall_facade(i32 x, i32 y, ByteView record) {
  const bf::Building b{record};
  OV_ASSIGN(const ov_core::u32 time, construction_time(*this, b.type()));
  if (time == 0) return stop(kDamageLevel, "wall facade zero maximum health");
  OV_TRY(wall_clip(*this, x, y, (ov_core::u32{b.progress()} * 200u) / time));
  // The order parameter picks the wall sprite directly, as an offset from 7360.
  return plain_if_known(*this, x, y, (7360u + b.get(structure::kOrderParameter)) & 0xFFFF);
}

// --- The type-1 facade ------------------------------------------------------------------------------

Status Context::type1_facade(i32 x, i32 y, ov_core::u16 cell, ov_core::u32 s, ByteView record) {
  constexpr ov_core::u32 kScaffold = 7029, kBody = 7030, kCrest = 11037;
  constexpr i32 kReveal = 188;
  const bf::Building b{record};
  OV_ASSIGN(const ov_core::u32 time, construction_time(*this, b.type()));
  if (time == 0) return stop(kDamageLevel, "BatimentGetEtat zero maximum health");
  const i32 ax = x - 94, ay = y - 154;
  OV_ASSIGN(const bool lived_in, inhabited(s));
  OV_ASSIGN(const View v, view_pixels(*this));
  if (!b.built()) {
    const ov_core::u32 L = bf::level(b.progress(), time);
    // Below level 100 the body is not pasted at all, so neither greying nor flames apply yet.
    if (L <= 99) return scaffold_only(*this, ax, ay, kReveal, L, kScaffold, v);
    OV_TRY(reveal_line(*this, ax, ay, kReveal, L, kScaffold, v));
    OV_TRY(bob(ax, ay, kBody, 1, 0, 0));
    if (!lived_in) OV_TRY(grey_out(ax, ay, kBody));
    return {};
  }
  // Only sinking changes this position. The body, its grey pass and the flames all use it, so they
  // move together.
  i32 px = ax, py = ay;
  if (lived_in) {
    OV_ASSIGN(const ov_core::u32 frame, u32(mm::kFrameCounter));
    OV_TRY(bob(ax, ay, kBody, 1, 1, b.owner()));
    // Sixteen crest sprites follow each other, one per count: counter 37 gives frame 5, sprite
    // 11042.
    OV_TRY(bob(ax + 72, ay + 4, kCrest + frame % 16, 1, 1, b.owner()));
  } else {
    if (b.status() == 3) {
      OV_ASSIGN(const SinkPoint p, sink_step(*this, ax, ay, kReveal, record, "rng_u8"));
      px = p.x;
      py = p.y;
    }
    OV_TRY(bob(px, py, kBody, 1, 0, 0));
    OV_TRY(grey_out(px, py, kBody));
  }
  if (b.damage() != 0) OV_TRY(aff_flamme(px, py, cell, s, 1));
  return {};
}

// --- The construction facade ---------------------------------------------------------------------------

Status Context::construction_facade(i32 x, i32 y, ov_core::u16 cell, ov_core::u32 s, ByteView record) {
  const bf::Building b{record};
  OV_ASSIGN(const ov_core::u32 words, u32(mm::kTerrainWords));
  OV_ASSIGN(const ov_core::u16 word, u16(words + 2u * cell));
  // Every word other than 0x2ED gets the second variant, so the caller has to pass only cells this
  // facade is meant for.
  const Variant& var = word == 0x2ED ? kVariant2ed : kVariant30d;
  OV_ASSIGN(const bool lived_in, inhabited(s));
  // This case leaves before the construction time is read, so a zero time does not stop it.
  if (lived_in && b.built() && word == 0x30D) return inhabited_cave(record, x, y, cell, s);
  OV_ASSIGN(const ov_core::u32 time, construction_time(*this, b.type()));
  if (time == 0) return stop(kDamageLevel, "BatimentGetEtat zero maximum health");
  const i32 ax = s16(x - var.dx), ay = s16(y - var.dy);
  OV_ASSIGN(const View v, view_pixels(*this));

  i32 px = ax, py = ay;
  bool door_frame = false;
  if (!b.built()) {
    const ov_core::u32 L = bf::level(b.progress(), time);
    if (L < 100) return scaffold_only(*this, ax, ay, var.reveal, L, var.scaffold, v);
    OV_TRY(reveal_line(*this, ax, ay, var.reveal, L, var.scaffold, v));
    // From here an unfinished building shares the piece loop with a finished one, under the clip
    // reveal_line left. Only this phase shows the door's current frame; later the door keeps its
    // base sprite.
    door_frame = true;
  } else if (b.status() == 3) {
    OV_ASSIGN(const SinkPoint p, sink_step(*this, ax, ay, static_cast<ov_core::u32>(var.reveal), record, "rng_u8"));
    px = p.x;
    py = p.y;
  }
  for (std::size_t k = 0; k < var.count; ++k) {
    const Piece& part = var.parts[k];
    const ov_core::u32 sprite = part.sprite == kDoor && door_frame ? kDoor + b.get(structure::kDoorFrame) : part.sprite;
    OV_TRY(bob(s16(px + part.dx), s16(py + part.dy), sprite, 1, 0, 0));
  }
  if (!lived_in) {
    for (std::size_t k = 0; k < var.count; ++k) {
      const Piece& part = var.parts[k];
      // The grey pass uses the base door sprite whatever frame was drawn, and its own row offset
      // of 38 instead of the table's 41.
      const i32 dy = part.sprite == kDoor ? 38 : part.dy;
      OV_TRY(grey_out(s16(px + part.dx), s16(py + dy), part.sprite));
    }
  }
  // Unfinished buildings reach this line too, so the built test is what keeps flames off them.
  if (b.built() && b.damage() != 0) OV_TRY(aff_flamme(px, py, cell, s, var.flames));
  return {};
}

}  // namespace ov_core::render
