// The facade drawers of the buildings, one per building word, all cut from
// one pattern: a scaffold and then the building appear from the bottom up
// while it is built; an inhabited building shows its animated parts, mostly
// in its owner's colours; an empty one stands grey at frame 0; one being
// dismantled sinks shaking into the ground; a damaged one burns.
#include <algorithm>
#include <vector>

#include "render/drawer_addresses.hpp"
#include "render/render.hpp"
#include "render/render_buildings_fields.hpp"

namespace ov_core::render {

namespace mm = memory_map;
namespace bf = building_fields;

namespace {

// Picks how draw_member treats a member. Reveal is the building coming up in the second half of
// construction, lived in or not; a built one gets Inhabited or Idle by its lived-in flag.
enum class Drawing : ov_core::u8 { Reveal, Inhabited, Idle };

// How a part's sprite follows the structure and the counters.
enum class Rule : ov_core::u8 {
  Fixed,
  // The cell number shifts the phase, so buildings on different cells need not animate in step.
  // With a counter of 13 on cell 6, (13 + 6) mod 8 = 3, and base 7085 shows sprite 7088.
  Half8,         // + (half + cell) mod 8 when inhabited
  Half4,         // + (half + cell) mod 4 when inhabited
  Third8,        // + (third + cell) mod 8 when inhabited
  Every16,       // + (every + cell) mod 16 when inhabited
  FrameByte,     // + the frame byte, inhabited or idle
  FrameByteInh,  // + the frame byte when inhabited
  Busy343,       // animated while a unit is handled, else now and then by rand
  Busy35E,       // + (half + cell) mod 3 while a unit is handled
  OneIn20,       // + (half + cell) mod 2 on a one-in-20 draw
  OneIn5,        // + (half + cell) mod 2 on a one-in-5 draw
  Word124,       // + 1 when the part words are at or below their thresholds
  Word128,
  Word130,
  Word126,
  Dir406,  // the body by direction and frame byte
  Dir436,
  Flash436,  // shown only on frame byte 1
};

// Owner and Light only act in the inhabited drawing: Owner pastes in the owner's colours and Light
// goes through the shadow paste. In the other drawings both fall back to a plain paste, which can
// then be greyed.
enum class Paint : ov_core::u8 { Plain, Owner, Light };
// InhabitedDrawing limits a part to Drawing::Inhabited. WhenInhabited also lets it show during
// Reveal if the building is already lived in, but not in Idle.
enum class Only : ov_core::u8 { Always, InhabitedDrawing, WhenInhabited };

// The offsets count from the body's top-left anchor, not from the position handed to facade. They
// are added to the sunk position too, so parts move with the body.
struct Part {
  ov_core::u32 base;
  i32 dx, dy;
  Rule rule = Rule::Fixed;
  Paint paint = Paint::Plain;  // in the inhabited drawing; plain elsewhere
  Only only = Only::Always;
};

// Here dx and dy are subtracted from the building's position to give the anchor. h1 is the height
// the scaffold rises over, h2 the height over which the building replaces it, and hs the height
// handed to the sinking step.
struct Member {
  ov_core::u16 word;
  i32 dx, dy;
  i32 h1, h2, hs;
  ov_core::u32 scaffold;
  Part body;
  Part parts[4];
  ov_core::u32 part_count;
  ov_core::u32 flames;
  const char* owner_text;  // nullptr: no owner check
  ov_core::u32 owner_site;
  const char* zero_text;
};

constexpr const char* kStateText = "BatimentGetEtat zero maximum health";

// The word must be unique, since the lookup takes the first match. part_count is kept by hand and
// may be 4 at most: too low a count drops the last parts, while an unfilled slot has base 0 and is
// skipped when drawing.
constexpr Member kMembers[] = {
    {0x2FB,
     27,
     93,
     145,
     145,
     145,
     7075,
     {7076, 0, 0, Rule::Fixed, Paint::Owner},
     {{7085, 13, 23, Rule::Half8}, {7077, -36, 9, Rule::Half8, Paint::Light, Only::InhabitedDrawing}},
     2,
     0,
     nullptr,
     0,
     kStateText},
    {0x326,
     91,
     99,
     146,
     141,
     146,
     7159,
     {7160, 0, 0},
     {{7161, 16, 32, Rule::Half8}, {7169, 20, 97, Rule::Half8, Paint::Owner}},
     2,
     13,
     "facade326 owner palette table outside players",
     kOwnerPalette,
     "facade326 zero maximum health"},
    {0x343,
     122,
     106,
     146,
     146,
     146,
     7177,
     {7178, 0, 0, Rule::Fixed, Paint::Owner},
     {{7211, 7, 28, Rule::Half8},
      {7179, 50, -48, Rule::Busy343},
      {7221, 86, 48, Rule::FrameByte},
      {7219, 39, 92, Rule::OneIn20}},
     4,
     5,
     "facade343 owner palette table outside players",
     kOwnerPalette,
     "facade343 zero maximum health"},
    {0x35E,
     74,
     47,
     113,
     113,
     113,
     7229,
     {7230, 0, 0, Rule::Fixed, Paint::Owner},
     {{7231, 40, 31, Rule::Half8}, {7239, 9, 46, Rule::FrameByteInh}, {7247, 68, 3, Rule::Busy35E}},
     3,
     14,
     nullptr,
     0,
     kStateText},
    {0x37A,
     84,
     73,
     113,
     113,
     113,
     7250,
     {7251, 0, 0, Rule::Fixed, Paint::Owner},
     {{7252, 2, 28, Rule::Half8}, {7260, 86, 37, Rule::Half8}},
     2,
     16,
     "facade37a owner palette",
     kAffCorpsEngin,
     "facade37a zero maximum health"},
    {0x388,
     47,
     46,
     88,
     88,
     88,
     7268,
     {7269, 0, 0, Rule::Fixed, Paint::Owner},
     {{7270, 0, 41, Rule::Half8}, {11053, 38, 0, Rule::Every16, Paint::Plain, Only::WhenInhabited}},
     2,
     19,
     "facade388 owner palette table outside players",
     kOwnerPalette,
     kStateText},
    {0x3B0,
     157,
     62,
     98,
     98,
     98,
     7290,
     {7291, 0, 0, Rule::Fixed, Paint::Owner},
     {{7292, 0, 55, Rule::FrameByte}, {7300, 137, 55, Rule::FrameByte}, {7308, 49, 40, Rule::FrameByte}},
     3,
     8,
     "facade3b0 owner palette table outside players",
     kOwnerPalette,
     "facade3b0 zero maximum health"},
    {0x3CE,
     61,
     65,
     116,
     116,
     116,
     7316,
     {7317, 0, 0, Rule::Fixed, Paint::Owner},
     {{7320, 1, 40, Rule::Half8, Paint::Owner}},
     1,
     15,
     "facade3ce owner palette table outside players",
     kOwnerPalette,
     "facade3ce zero maximum health"},
    {0x3E1,
     52,
     76,
     98,
     98,
     98,
     7336,
     {7337, 0, 0, Rule::Fixed, Paint::Owner},
     {{7338, 3, 13, Rule::OneIn20}, {7340, 6, 54, Rule::OneIn5}},
     2,
     7,
     "facade3e1 owner palette table outside players",
     kOwnerPalette,
     kStateText},
    {0x3F8,
     28,
     68,
     83,
     83,
     83,
     7342,
     {7343, 0, 0, Rule::Fixed, Paint::Owner},
     {{7344, 40, 26, Rule::Half4}},
     1,
     18,
     nullptr,
     0,
     kStateText},
    {0x406, 25, 37, 57, 57, 57, 7348, {7372, -6, -25, Rule::Dir406, Paint::Owner}, {}, 0, 10, nullptr, 0, kStateText},
    {0x40E, 44, 45, 93, 93, 93, 7278, {7568, 0, 0, Rule::Third8, Paint::Owner}, {}, 0, 21, nullptr, 0, kStateText},
    {0x42A,
     48,
     97,
     129,
     129,
     129,
     7349,
     {7350, 0, 0, Rule::Fixed, Paint::Owner},
     {{7351, 15, 45, Rule::Word124},
      {7353, 75, 49, Rule::Word128},
      {7355, 94, 69, Rule::Word130},
      {7357, 48, 97, Rule::Word126}},
     4,
     7,
     "facade42a owner palette table outside players",
     kOwnerPalette,
     kStateText},
    {0x436,
     44,
     45,
     69,
     69,
     69,
     7359,
     {7502, 0, 0, Rule::Dir436, Paint::Owner},
     {{8148, -13, -20, Rule::Flash436, Paint::Plain, Only::InhabitedDrawing}},
     1,
     11,
     nullptr,
     0,
     kStateText},
};

const Member* member_of(ov_core::u16 word) {
  for (const Member& m : kMembers)
    if (m.word == word) return &m;
  // A null result is not an error: facade then draws nothing and reports success.
  return nullptr;
}

// One draw of the random permutation, true one time in n.
Result<bool> one_in(Context& c, ov_core::u32 n) {
  OV_ASSIGN(const ov_core::u8 v, permutation_step(c, "rng_u8"));
  // The draw is a byte, so the odds are only close to one in n. For n = 20 the hits are 0, 20, up
  // to 240, which is 13 values of 256; for n = 5 they are 52 of 256.
  return v % n == 0;
}

// The sprite a part shows in a drawing; 0 leaves it out.
Result<ov_core::u32> sprite_of(Context& c, const Part& p, Drawing d, ov_core::u16 cell, const bf::Building& b) {
  const bool inh = d == Drawing::Inhabited;
  // Outside the inhabited drawing only the frame byte and direction rules go on to the switch. The
  // others stop at the base sprite here, before a counter is read or a random number drawn, so an
  // idle or emerging building does not advance the random sequences through its parts.
  if (!inh && p.rule != Rule::FrameByte && p.rule != Rule::Dir406 && p.rule != Rule::Dir436) return p.base;
  const auto counter = [&](ov_core::u32 address) -> Result<ov_core::u32> { return c.u32(address); };
  switch (p.rule) {
    case Rule::Fixed:
      return p.base;
    case Rule::Half8: {
      OV_ASSIGN(const ov_core::u32 h, counter(mm::kFrameCounter2));
      return p.base + (h + cell) % 8;
    }
    case Rule::Half4: {
      OV_ASSIGN(const ov_core::u32 h, counter(mm::kFrameCounter2));
      return p.base + (h + cell) % 4;
    }
    case Rule::Third8: {
      OV_ASSIGN(const ov_core::u32 t, counter(mm::kFrameCounter3));
      return p.base + (t + cell) % 8;
    }
    case Rule::Every16: {
      OV_ASSIGN(const ov_core::u32 e, counter(mm::kFrameCounter));
      return p.base + (e + cell) % 16;
    }
    case Rule::FrameByte:
      return d == Drawing::Reveal ? p.base : p.base + b.get(structure::kDoorFrame);
    case Rule::FrameByteInh:
      return p.base + b.get(structure::kDoorFrame);
    case Rule::Busy343: {
      OV_ASSIGN(const ov_core::u32 h, counter(mm::kFrameCounter2));
      // A claimed building animates without touching the random generator. An unclaimed one draws
      // a number each time it is drawn inhabited, and shows a frame of the 32-step cycle only when
      // that number divides by 800.
      if (b.get(structure::kClaim) != 0) return p.base + (h + cell) % 32;
      OV_ASSIGN(const ov_core::u32 r, c.crt_rand());
      return r % 800 == 0 ? p.base + (h + cell) % 32 : p.base;
    }
    case Rule::Busy35E: {
      if (b.get(structure::kClaim) == 0) return p.base;
      OV_ASSIGN(const ov_core::u32 h, counter(mm::kFrameCounter2));
      return p.base + static_cast<ov_core::u32>(h + cell) % 3;
    }
    case Rule::OneIn20:
    case Rule::OneIn5: {
      // The draw comes first and is spent even on a miss. A hit does not start an animation: it
      // shows one of two frames for this drawing only, and the next drawing draws again.
      OV_ASSIGN(const bool hit, one_in(c, p.rule == Rule::OneIn20 ? 20 : 5));
      if (!hit) return p.base;
      OV_ASSIGN(const ov_core::u32 h, counter(mm::kFrameCounter2));
      return p.base + (h + cell) % 2;
    }
    case Rule::Word124:
      // The threshold itself counts: a value of 250 shows 7352 and 251 shows 7351, given the base
      // 7351.
      return p.base + (b.get(structure::kOrderParameter) <= 250 ? 1 : 0);
    case Rule::Word128:
      return p.base + (b.get(structure::kFlightDx) <= 125 ? 1 : 0);
    case Rule::Word130:
      return p.base + (b.get(structure::kFlightDy) <= 180 ? 1 : 0);
    case Rule::Word126:
      // This word is compared as signed, unlike the three above, so a value with its top bit set
      // counts as negative and passes the test.
      return p.base + (static_cast<i16>(b.get(structure::kOrderPhase)) <= 80 ? 1 : 0);
    case Rule::Dir406:
      // The emerging body ignores the record and shows a fixed sprite, the one for direction 1 at
      // frame 0: 7372 + 4 * 1 = 7376.
      if (d == Drawing::Reveal) return 7376;
      // Each direction has four sprites. Direction 3 with frame byte 2 gives 7372 + 12 + 2 = 7386
      // when inhabited; idle keeps the direction but drops the frame, giving 7384.
      return p.base + 4u * b.get(structure::kTurretDirection) + (inh ? b.get(structure::kDoorFrame) : 0u);
    case Rule::Dir436:
      if (d == Drawing::Reveal) return 7504;
      return p.base + 2u * b.get(structure::kTurretDirection) + (inh ? b.get(structure::kDoorFrame) : 0u);
    case Rule::Flash436:
      // Returning 0 makes draw_member skip the part, so the flash is absent on every other frame
      // byte.
      return b.get(structure::kDoorFrame) == 1 ? p.base + b.get(structure::kTurretDirection) : 0;
  }
  return p.base;
}

// A paste kept with its final position, after offsets and sinking, so that the grey-out lands
// exactly on the same pixels.
struct Pasted {
  i32 x, y;
  ov_core::u32 sprite;
};

// The view in pixels. The image holds its size in cells of 32 pixels, so 20 cells make 640, and
// the last column is w - 1.
struct View {
  i32 w, h;
};

}  // namespace

Status Context::grey_out(i32 x, i32 y, ov_core::u32 sprite) {
  // The call is recorded before the remap runs. Coordinates are stored as unsigned words, so a
  // negative x appears in the record as its two's complement.
  observe("PasteGrisCmp", kPasteGrisCmp, {static_cast<ov_core::u32>(x), static_cast<ov_core::u32>(y), sprite, 1});
  return remap_sprite(x, y, sprite);
}

namespace {

// The body and the parts of a member in one drawing from (px, py); the
// pastes of the idle and reveal drawings are kept for their grey-outs.
Status draw_member(Context& c, const Member& m, Drawing d, i32 px, i32 py, ov_core::u16 cell, ov_core::u32 s,
                   ByteView record, bool lived_in, std::vector<Pasted>* pasted) {
  const bf::Building b{record};
  const auto paste = [&](const Part& p, ov_core::u32 sprite) -> Status {
    const i32 x = s16(px + p.dx), y = s16(py + p.dy);
    // Owner and shadow pastes return before the list is touched. Only plain pastes are kept, and
    // only if the caller passed a list, which the inhabited drawing does not.
    if (d == Drawing::Inhabited && p.paint == Paint::Owner) return c.bob(x, y, sprite, 1, 1, b.owner());
    if (d == Drawing::Inhabited && p.paint == Paint::Light) return c.shadow(x, y, sprite, 1);
    OV_TRY(c.bob(x, y, sprite, 1, 0, 0));
    if (pasted != nullptr) pasted->push_back({x, y, sprite});
    return {};
  };
  OV_ASSIGN(const ov_core::u32 body, sprite_of(c, m.body, d, cell, b));
  OV_TRY(paste(m.body, body));
  // This goes between the body and the parts, so the parts are pasted over it. It is not given the
  // list of pastes, so the grey-out has no entry for it.
  if (m.word == 0x3CE && d != Drawing::Reveal && b.type() == 20)
    OV_TRY(c.upgrade_monastere(s16(px + 10), s16(py - 41), cell, s, record));
  for (ov_core::u32 k = 0; k < m.part_count; ++k) {
    const Part& p = m.parts[k];
    if (p.only == Only::InhabitedDrawing && d != Drawing::Inhabited) continue;
    if (p.only == Only::WhenInhabited && (d == Drawing::Idle || !lived_in)) continue;
    OV_ASSIGN(const ov_core::u32 sprite, sprite_of(c, p, d, cell, b));
    if (sprite == 0) continue;
    OV_TRY(paste(p, sprite));
  }
  return {};
}

}  // namespace

// --- The single-sprite building of word 0x390 ------------------------------------------------------

namespace {

// Follows the same course as the pattern below, with fixed sprites and a height of 69. It does not
// ask whether the building is inhabited, so it has neither owner colours nor a grey-out.
Status facade390(Context& c, i32 x, i32 y, ov_core::u16 cell, ov_core::u32 s, ByteView record) {
  const bf::Building b{record};
  OV_ASSIGN(const ov_core::u32 time, construction_time(c, b.type()));
  if (time == 0) return stop(kDamageLevel, "facade390 zero maximum health");
  const i32 ax = s16(x - 6), ay = s16(y - 33);
  OV_ASSIGN(const ov_core::u16 wc, c.u16(mm::kViewWidth));
  OV_ASSIGN(const ov_core::u16 hc, c.u16(mm::kViewHeight));
  const View v{32 * i32{wc}, 32 * i32{hc}};
  if (!b.built()) {
    // The level runs in two halves: up to 99 the scaffold rises, from 100 the building replaces
    // it. At 25 the clip starts 75 * 69 / 100 = 51 rows below the anchor, leaving the lowest 18
    // rows of the scaffold.
    const i32 r = static_cast<i32>(bf::level(b.progress(), time));
    if (r <= 99) {
      OV_TRY(c.set_clip(static_cast<ov_core::u32>(std::max(ax, 0)),
                        static_cast<ov_core::u32>(std::max(s16(ay + (100 - r) * 69 / 100), 0)),
                        static_cast<ov_core::u32>(v.w - 1), static_cast<ov_core::u32>(v.h - 1)));
      return c.bob(ax, ay, 7279, 1, 0, 0);
    }
    // The line climbs from the foot to the top as the level goes from 100 to 200. At 150 it lies
    // 50 * 69 / 100 = 34 rows below the anchor, with scaffold above it and building below.
    const i32 line = s16(ay + (200 - r) * 69 / 100);
    OV_TRY(c.set_clip(0, 0, static_cast<ov_core::u32>(v.w - 1), static_cast<ov_core::u32>(std::min(v.h - 1, line))));
    OV_TRY(c.bob(ax, ay, 7279, 1, 0, 0));
    OV_TRY(c.set_clip(static_cast<ov_core::u32>(std::max(ax, 0)), static_cast<ov_core::u32>(std::max(line, 0)),
                      static_cast<ov_core::u32>(v.w - 1), static_cast<ov_core::u32>(v.h - 1)));
    return c.bob(ax, ay, 7280, 1, 0, 0);
  }
  Context::SinkPoint p{ax, ay};
  if (b.status() == 3) {
    OV_ASSIGN(p, sink_step(c, ax, ay, 69, record, "rng_u8"));
  }
  OV_ASSIGN(const ov_core::u32 third, c.u32(mm::kFrameCounter3));
  OV_TRY(c.bob(p.x, p.y, 7280 + (third + cell) % 8, 1, 0, 0));
  // The flames take the sunk position, so they go down with the building.
  if (b.damage() != 0) OV_TRY(c.aff_flamme(p.x, p.y, cell, s, 17));
  return {};
}

}  // namespace

// --- The pattern ---------------------------------------------------------------------------------------

Status Context::facade(ov_core::u16 word, i32 x, i32 y, ov_core::u16 cell, ov_core::u32 s, ByteView record) {
  // Five words have drawers of their own and are sent there first; the remaining ones are looked
  // up in the member table. The record is used for state, while s names the structure to the calls
  // that need it.
  switch (word) {
    case 0x2CB:
      return type1_facade(x, y, cell, s, record);
    case 0x2ED:
      return facade2ed(x, y, cell, s, record);
    case 0x30D:
      return construction_facade(x, y, cell, s, record);
    case 0x398:
      return two_sprite_facade(x, y, cell, s, record);
    case 0x390:
      return facade390(*this, x, y, cell, s, record);
    default:
      break;
  }
  const Member* found = member_of(word);
  if (found == nullptr) return {};
  const Member& m = *found;
  const bf::Building b{record};

  // The construction time first: without it nothing is drawn.
  OV_ASSIGN(const ov_core::u32 time, construction_time(*this, b.type()));
  // Stops before the level is worked out, because that divides by this time. The text is the
  // member's own, so the stop tells which drawer refused.
  if (time == 0) return stop(kDamageLevel, m.zero_text);
  const i32 ax = s16(x - m.dx), ay = s16(y - m.dy);
  OV_ASSIGN(const ov_core::u16 wc, u16(mm::kViewWidth));
  OV_ASSIGN(const ov_core::u16 hc, u16(mm::kViewHeight));
  const View v{32 * i32{wc}, 32 * i32{hc}};
  // Needed before the construction branch as well: there it decides on the grey-out and on the
  // parts marked WhenInhabited.
  OV_ASSIGN(const bool lived_in, inhabited(s));
  std::vector<Pasted> pasted;
  const auto grey_all = [&]() -> Status {
    for (const Pasted& p : pasted) OV_TRY(grey_out(p.x, p.y, p.sprite));
    return {};
  };

  if (!b.built()) {
    // Under construction: the scaffold rises, then the building replaces it.
    const i32 r = static_cast<i32>(bf::level(b.progress(), time));
    if (r <= 99) {
      const i32 top = std::max(s16(ay + (100 - r) * m.h1 / 100), 0);
      OV_TRY(set_clip(static_cast<ov_core::u32>(std::max(ax, 0)), static_cast<ov_core::u32>(top),
                      static_cast<ov_core::u32>(v.w - 1), static_cast<ov_core::u32>(v.h - 1)));
      return bob(ax, ay, m.scaffold, 1, 0, 0);
    }
    // Uses h2, which may differ from the scaffold's h1. For word 0x326 at level 150 the line is 50
    // * 141 / 100 = 70 rows below the anchor.
    const i32 line = s16(ay + (200 - r) * m.h2 / 100);
    OV_TRY(set_clip(0, 0, static_cast<ov_core::u32>(v.w - 1), static_cast<ov_core::u32>(std::min(v.h - 1, line))));
    OV_TRY(bob(ax, ay, m.scaffold, 1, 0, 0));
    OV_TRY(set_clip(static_cast<ov_core::u32>(std::max(ax, 0)), static_cast<ov_core::u32>(std::max(line, 0)),
                    static_cast<ov_core::u32>(v.w - 1), static_cast<ov_core::u32>(v.h - 1)));
    OV_TRY(draw_member(*this, m, Drawing::Reveal, ax, ay, cell, s, record, lived_in, &pasted));
    // Runs while the clip of the emerging part is still set, and the list holds only the
    // building's pastes, not the scaffold's. Returning afterwards also means that no flames are
    // drawn during construction.
    if (!lived_in) OV_TRY(grey_all());
    return {};
  }

  i32 px = ax, py = ay;
  if (lived_in) {
    if (m.word == 0x3B0 && b.status() == 4) OV_TRY(rentrer_hangar(record));
    if (m.word == 0x35E && b.status() == 4) OV_TRY(vehicle_repair(x, y, record));
    // Owners 0 to 4 pass. The check sits in the inhabited branch because only that drawing uses
    // the owner's colours, and it comes after the two status 4 calls, so those have already run
    // when it stops.
    if (m.owner_text != nullptr && b.owner() > 4) return stop(m.owner_site, m.owner_text);
    OV_TRY(draw_member(*this, m, Drawing::Inhabited, ax, ay, cell, s, record, lived_in, nullptr));
  } else {
    if (b.status() == 3) {
      // Sinking: shaken and lowered into the ground.
      OV_ASSIGN(const SinkPoint p, sink_step(*this, ax, ay, static_cast<ov_core::u32>(m.hs), record, "rng_u8"));
      px = p.x;
      // Word 0x3CE is placed 75 rows lower than the sinking step says. Body, parts, grey-out and
      // flames all take the shifted value.
      py = m.word == 0x3CE ? p.y + 75 : p.y;
    }
    OV_TRY(draw_member(*this, m, Drawing::Idle, px, py, cell, s, record, lived_in, &pasted));
    OV_TRY(grey_all());
  }
  if (b.damage() != 0) OV_TRY(aff_flamme(px, py, cell, s, m.flames));
  return {};
}

}  // namespace ov_core::render
