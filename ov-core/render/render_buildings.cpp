// The buildings of the game view: which structure stands on a cell and
// whether the viewer may see it, the facade drawer its terrain word chooses,
// the selection overlay or gauge that follows, and what every facade drawer
// shares: the inhabited test, the flames of a damaged structure, the random
// steps that shake a sinking building.
#include <algorithm>
#include <optional>
#include <string>

#include "input/display_configuration.hpp"
#include "render/drawer_addresses.hpp"
#include "render/render.hpp"
#include "render/render_buildings_fields.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"

namespace ov_core::render {

namespace mm = memory_map;
namespace bf = building_fields;

namespace {

// One flame of a set: threshold, offset and animation (base 8181 + 32 a).
struct Flame {
  // Compared with the damage level of aff_flamme, where 200 means damage equal to the full
  // construction time. The flame burns only while the level is above the threshold, so even a
  // threshold of 0 needs some damage.
  ov_core::u16 threshold;
  // Offsets from the point the facade passes to aff_flamme. They may be negative, which puts the
  // flame left of or above that point.
  i16 dx;
  i16 dy;
  // Runs from 0 to 3, each value naming a run of 32 frames: animation 3 starts at sprite 8181 + 96
  // = 8277 and ends at 8308.
  ov_core::u8 animation;
};

// In each set the thresholds rise, so more flames appear as damage grows. Entries are drawn in
// array order, and two with the same threshold start burning together.
constexpr Flame kSet0[] = {{0, 18, 122, 0},  {10, 25, 108, 0}, {20, 15, 114, 1},  {30, 31, 122, 0}, {40, 23, 102, 1},
                           {50, 29, 62, 0},  {60, 23, 73, 2},  {70, 26, 53, 1},   {80, 28, 113, 1}, {90, 39, 113, 0},
                           {100, 19, 73, 0}, {110, 14, 84, 2}, {120, 37, 103, 1}, {130, 16, 66, 1}, {140, 30, 20, 2},
                           {150, 24, 51, 3}, {160, 17, 31, 2}, {170, 4, 48, 1},   {180, 5, 15, 2}};
constexpr Flame kSet1[] = {{0, 72, 158, 0},   {10, 116, 142, 0}, {20, 14, 118, 0}, {30, 70, 149, 1},  {40, 115, 94, 2},
                           {50, 94, 131, 0},  {60, 91, 117, 1},  {70, 13, 72, 2},  {80, 84, 85, 3},   {90, 87, 50, 1},
                           {100, 88, 10, 2},  {110, 128, 82, 0}, {120, 73, 95, 1}, {130, 69, 109, 2}, {140, 84, 1, 3},
                           {150, 123, 69, 1}, {160, 78, 59, 2},  {170, 39, 53, 0}, {170, 36, 37, 1},  {180, 121, 32, 2},
                           {190, 54, 56, 1}};
// The set facade2ed asks for. Its lowest threshold is 15, so light damage shows no flame: with a
// construction time of 100, damage 7 gives level 14 and damage 8 gives 16.
constexpr Flame kSet2[] = {
    {15, 96, 80, 0},   {15, 118, 94, 0},  {30, 94, 73, 1},    {30, 91, 37, 2},    {45, 97, 29, 3},   {45, 11, 70, 0},
    {60, 8, 57, 1},    {60, 65, 80, 0},   {75, 15, 25, 2},    {75, 64, 71, 1},    {90, 71, 35, 2},   {90, 16, 8, 3},
    {105, 141, 33, 0}, {105, 70, 21, 0},  {120, 140, 17, 1},  {120, 147, -13, 2}, {135, 72, 5, 1},   {135, 50, 26, 0},
    {150, 72, -32, 2}, {150, 55, -21, 3}, {165, 146, 111, 0}, {165, 44, 16, 1},   {175, 148, 99, 1}, {175, 43, -19, 2},
    {185, 132, 61, 0}, {185, 129, -40, 3}};
constexpr Flame kSet3[] = {{15, 38, 64, 0},  {30, 65, 10, 0},   {45, 43, 60, 0},  {60, 60, 7, 1},    {75, 46, 53, 1},
                           {90, 38, 17, 2},  {105, 16, 23, 0},  {120, 22, 20, 1}, {135, 17, -22, 2}, {150, 13, 66, 0},
                           {165, 12, 57, 1}, {175, 36, -10, 3}, {175, 10, 26, 0}, {185, 64, 33, 0},  {185, 7, -1, 0}};
constexpr Flame kSet4[] = {{0, 20, 40, 0},   {20, 55, 61, 0},  {40, 25, 33, 1},  {60, 2, 48, 0},
                           {80, 6, 42, 1},   {100, 4, -2, 2},  {110, 51, 52, 1}, {120, 18, -3, 2},
                           {140, 67, 35, 0}, {160, 51, 14, 2}, {180, 17, -3, 3}};
constexpr Flame kSet5[] = {{10, 85, 122, 0}, {20, 124, 112, 0}, {30, 82, 112, 1},  {40, 86, 64, 2},   {50, 129, 58, 0},
                           {60, 123, 97, 1}, {70, 122, 48, 1},  {80, 133, 19, 2},  {90, 87, 35, 3},   {100, 37, 45, 0},
                           {100, 41, 47, 1}, {110, 18, -10, 3}, {110, 117, 86, 0}, {120, 71, 0, 0},   {120, 62, 4, 0},
                           {130, 54, -7, 1}, {130, 115, 14, 0}, {140, 107, 0, 0},  {140, 94, -9, 1},  {150, 53, 131, 0},
                           {150, 51, 81, 0}, {160, 59, 118, 1}, {180, 67, 86, 2},  {190, 109, -18, 3}};
constexpr Flame kSet6[] = {{0, 98, 39, 0},   {10, 47, 64, 0},  {20, 53, 54, 1},  {30, 17, 49, 0},  {40, 90, 33, 1},
                           {50, 50, 27, 2},  {60, 72, 35, 0},  {70, 15, 41, 1},  {80, 108, 42, 0}, {90, 20, 10, 0},
                           {100, 76, 25, 1}, {110, 54, -6, 3}, {120, 97, 2, 2},  {130, 41, 98, 0}, {140, 13, 6, 1},
                           {150, 20, 12, 2}, {160, 35, 37, 0}, {170, 34, 29, 1}, {180, 36, 0, 2},  {190, 74, -28, 3}};
constexpr Flame kSet7[] = {{0, 80, 57, 0},    {10, 75, 43, 0},  {20, 39, 77, 0},  {30, 80, 40, 1},   {40, 87, 9, 2},
                           {50, 38, 33, 0},   {60, 50, 76, 0},  {70, 42, 65, 1},  {80, 32, 26, 1},   {90, 45, 27, 2},
                           {100, 18, 33, 0},  {110, -1, 16, 0}, {120, 16, 25, 1}, {130, 12, -14, 2}, {140, 30, 59, 0},
                           {150, 38, -16, 3}, {160, 32, 51, 1}, {170, 14, 53, 0}, {180, 20, 17, 2},  {190, 64, 72, 0}};
constexpr Flame kSet8[] = {{0, 100, 29, 0},   {20, 127, 65, 0},  {40, 43, 66, 0},    {60, 91, 22, 1},
                           {80, 34, 62, 1},   {100, 45, 15, 2},  {120, 48, -23, 3},  {140, 11, 55, 0},
                           {140, 154, 60, 0}, {160, 133, 64, 1}, {160, 104, -12, 2}, {180, 128, 6, 3},
                           {180, 50, 68, 0}};
constexpr Flame kSet10[] = {{30, 24, 24, 0}, {60, 10, 27, 0}, {90, 7, 19, 1}, {120, 4, 10, 0}, {150, 7, -27, 3}};
constexpr Flame kSet11[] = {{10, 44, 35, 0},  {30, 30, 39, 0},  {50, 57, 44, 0},  {70, 31, 21, 1},  {90, 48, 41, 1},
                            {110, 53, -2, 2}, {130, 25, -5, 2}, {150, 19, 22, 0}, {170, 30, -37, 3}};
constexpr Flame kSet13[] = {{0, 86, 78, 0},    {20, 10, 98, 0},   {40, 74, 76, 1},   {60, 13, 67, 0},  {60, 8, 93, 1},
                            {80, 62, 57, 0},   {80, 87, 32, 2},   {100, 17, 69, 1},  {100, 55, 52, 1}, {120, 26, 85, 0},
                            {120, 85, 119, 0}, {140, 83, 107, 1}, {140, 36, 124, 0}, {160, 27, 80, 2}, {160, 60, 0, 3},
                            {180, 29, 5, 2},   {180, 21, 35, 3}};
constexpr Flame kSet14[] = {{0, 72, 86, 0},   {20, 41, 19, 0},  {40, 63, 82, 1},  {60, 69, 34, 2},
                            {80, 25, 33, 0},  {100, 43, 12, 1}, {120, 16, -3, 2}, {120, 55, -3, 3},
                            {140, 57, 93, 0}, {150, 11, 89, 0}, {160, 15, 87, 1}, {180, 22, -21, 3}};
constexpr Flame kSet15[] = {{0, 11, 30, 0},   {20, 55, 36, 0},  {40, 67, 48, 0},   {60, 14, 46, 0},
                            {80, 71, 31, 1},  {100, 17, 30, 1}, {120, 79, -10, 2}, {140, 54, -34, 3},
                            {160, 17, 86, 0}, {160, 7, 3, 2},   {170, 16, -11, 3}, {185, 49, 36, 1}};
constexpr Flame kSet16[] = {{0, 14, 76, 0},   {10, 84, 73, 0},  {20, 8, 63, 1},  {30, 21, 75, 0}, {40, 90, 68, 1},
                            {50, 84, 26, 2},  {60, 7, 12, 3},   {70, 97, 25, 0}, {80, 88, 28, 1}, {110, 90, -25, 3},
                            {130, 65, 84, 0}, {150, 53, 75, 1}, {180, 62, 41, 2}};
constexpr Flame kSet18[] = {{0, 46, 66, 0},   {20, 50, 57, 1},  {40, 95, 40, 0},  {60, 37, 59, 0}, {80, 87, 44, 1},
                            {100, 61, 25, 2}, {120, -1, 11, 0}, {140, 15, 59, 0}, {160, 9, 44, 1}, {180, 77, -12, 3}};
constexpr Flame kSet19[] = {{20, 0, 38, 0},   {40, 26, 38, 0},   {60, 17, 34, 1},  {80, 59, 22, 0}, {100, 45, 56, 0},
                            {120, 25, -6, 2}, {140, 37, -24, 3}, {160, 14, 64, 0}, {180, 50, 48, 1}};

// A view of one of the static arrays above; it owns nothing. A count of 0 marks a set without
// flames, and then the pointer is null and must not be read.
struct FlameSet {
  const Flame* flames;
  std::size_t count;
};

// Takes the count from the array's type, so adding or removing a flame needs no second edit.
template <std::size_t N>
constexpr FlameSet set_of(const Flame (&f)[N]) {
  return {f, N};
}

// Sets 0 to 21; 9 and 12 are empty, 17, 20 and 21 repeat 10, 15 and 19.
constexpr FlameSet kFlameSets[22] = {set_of(kSet0),  set_of(kSet1),  set_of(kSet2),  set_of(kSet3),  set_of(kSet4),
                                     set_of(kSet5),  set_of(kSet6),  set_of(kSet7),  set_of(kSet8),  {nullptr, 0},
                                     set_of(kSet10), set_of(kSet11), {nullptr, 0},   set_of(kSet13), set_of(kSet14),
                                     set_of(kSet15), set_of(kSet16), set_of(kSet10), set_of(kSet18), set_of(kSet19),
                                     set_of(kSet15), set_of(kSet19)};

constexpr ov_core::u32 kFlameBase = 8181;

}  // namespace

// --- Shared operations ---------------------------------------------------------------------------

Result<ov_core::u32> construction_time(const Context& c, ov_core::u32 type) {
  // The time may be 0, so a caller that divides by it has to test it first. It is widened to 32
  // bits on return.
  OV_ASSIGN(const ov_core::u16 time,
            c.get(mm::kStructureTypes + structure_type::kSize * type, structure_type::kFullProgress));
  return ov_core::u32{time};
}

// Returns the table byte at the current index, then moves the index on by one; after 255 the cast
// wraps it to 0. The index lives in the game image, so every call changes what later callers draw.
// Adding, dropping or reordering a call shifts all the random steps that follow.
Result<ov_core::u8> permutation_step(Context& c, std::string_view label) {
  OV_ASSIGN(const ov_core::u8 i, c.u8(mm::kPermutationIndex));
  OV_ASSIGN(const ov_core::u8 v, c.u8(mm::kPermutation + i));
  OV_TRY(c.put_u8(label, mm::kPermutationIndex, static_cast<ov_core::u8>(i + 1)));
  return v;
}

// Uses up one step of the shared sequence and reduces it to 0, 1 or 2.
Result<ov_core::u32> Context::permutation_third() {
  OV_ASSIGN(const ov_core::u8 v, permutation_step(*this, "rng_u8"));
  return v % 3u;
}

Result<Context::SinkPoint> sink_step(Context& c, i32 ax, i32 ay, ov_core::u32 height, ByteView record,
                                     std::string_view label) {
  // Takes three random steps in a fixed order: bottom edge, top edge, then horizontal shift. The
  // clip it sets stays in force for the caller's drawing; building puts the earlier one back
  // afterwards.
  OV_ASSIGN(const ov_core::u16 w, c.u16(mm::kViewWidth));
  OV_ASSIGN(const ov_core::u16 h, c.u16(mm::kViewHeight));
  const i32 vw = 32 * i32{w}, vh = 32 * i32{h};
  OV_ASSIGN(const ov_core::u8 v1, permutation_step(c, label));
  // The lower edge trembles by 0 to 2 pixels and stays inside the view. With ay 100, height 113
  // and v1 8 it is 100 + 113 + 2 = 215, unless the view ends sooner.
  const i32 bottom = std::min(vh - 1, s16(ay + static_cast<i32>(height) + v1 % 3));
  OV_ASSIGN(const ov_core::u8 v2, permutation_step(c, label));
  const bf::Building b{record};
  // The upper edge depends on the ruin points: with ay 100, v2 7 and 150 points it is 100 + 200 +
  // 1 - 150 = 151. Fewer points push it further down and hide more of the facade's top. A negative
  // result becomes 0, which also keeps the unsigned cast below valid.
  const i32 top = std::max(s16(ay + 200 + v2 % 3 - i32{b.get(structure::kRuinPoints)}), 0);
  OV_TRY(
      c.set_clip(0, static_cast<ov_core::u32>(top), static_cast<ov_core::u32>(vw), static_cast<ov_core::u32>(bottom)));
  OV_ASSIGN(const ov_core::u8 v3, permutation_step(c, label));
  // The facade is shifted right by 0 to 2 pixels; the top edge goes back as well, so that the
  // caller need not draw another random step for it.
  return Context::SinkPoint{s16(ax + v3 % 3), top};
}

// Sinks a facade 113 pixels high, taking its three random steps under the same label as
// permutation_third.
Result<Context::SinkPoint> Context::facade37a_collapse(i32 x, i32 y, ByteView record) {
  return sink_step(*this, x, y, 113, record, "rng_u8");
}

// Searches the structure's bag for a unit that counts as an inhabitant and stops at the first one.
// Which unit types count depends on the structure type; an empty bag gives false.
Result<bool> Context::inhabited(ov_core::u32 s) const {
  OV_ASSIGN(const ov_core::u32 record, mm::structure_record(s));
  OV_ASSIGN(const ov_core::u8 type, get(record, structure::kType));
  OV_ASSIGN(const ov_core::u16 capacity, get(structure::kBag.address(record), bag::kCapacity));
  OV_ASSIGN(const ov_core::u32 units, u32(mm::kUnitTablePtr));
  // A bag holds thirty entries; a capacity beyond them names no slot.
  const ov_core::u32 slots = std::min<ov_core::u32>(capacity, bf::kBagEntries);
  for (ov_core::u32 i = 0; i < slots; ++i) {
    OV_ASSIGN(const ov_core::u8 code, get(structure::kBag.address(record), bag::kCodes, i));
    // Only entries with code 1 have a value that is read as a unit index; the rest are passed
    // over.
    if (code != 1) continue;
    OV_ASSIGN(const ov_core::u16 unit, get(structure::kBag.address(record), bag::kValues, i));
    // An index past the unit table names no unit.
    if (unit >= mm::kUnitSlots) continue;
    OV_ASSIGN(const ov_core::u8 k, u8(units + unit::kSize * unit + unit::kType.offset));
    // Structures of type 2 and 21 accept any unit type except 3, 25 and 11 to 17. Every other
    // structure accepts type 9 alone.
    if (type == 2 || type == 21) {
      if (k != 3 && k != 25 && !(k >= 11 && k <= 17)) return true;
    } else if (k == 9) {
      return true;
    }
  }
  return false;
}

Status Context::aff_flamme(i32 x, i32 y, ov_core::u16 cell, ov_core::u32 s, ov_core::u32 set) {
  // An unknown set number and the empty sets 9 and 12 leave before the record is read, so they
  // cannot reach the stop for a zero construction time.
  if (set >= 22 || kFlameSets[set].count == 0) return {};
  const FlameSet& flames = kFlameSets[set];
  OV_ASSIGN(const ov_core::u32 record, mm::structure_record(s));
  OV_ASSIGN(const ov_core::u8 type, get(record, structure::kType));
  OV_ASSIGN(const ov_core::u32 time, construction_time(*this, type));
  if (time == 0) return stop(kDamageLevel, "BatimentGetDegat original division by zero");
  OV_ASSIGN(const ov_core::u16 damage, get(record, structure::kDamage));
  // Damage 300 with a construction time of 1000 gives level 60. Set 0 then shows six flames,
  // thresholds 0 to 50; the one at 60 waits for level 61. The product is formed in 32 bits, where
  // the largest 16-bit damage times 200 still fits.
  const ov_core::u32 level = (ov_core::u32{damage} * 200u / time) & 0xFFFF;
  OV_ASSIGN(const ov_core::u16 half, u16(mm::kFrameCounter2));
  for (std::size_t k = 0; k < flames.count; ++k) {
    const Flame& f = flames.flames[k];
    if (f.threshold >= level) continue;
    // Cell and dx shift the phase, so flames do not all flicker in step. Counter 40, cell 5 and dx
    // 18 give 63 & 31 = 31. A negative dx wraps in unsigned arithmetic, and the mask still gives
    // the right phase: -1 counts as 31.
    const ov_core::u32 frame = (ov_core::u32{half} + cell + static_cast<ov_core::u32>(i32{f.dx})) & 31;
    OV_TRY(bob(s16(x + f.dx), s16(y + f.dy), kFlameBase + 32u * f.animation + frame, 1, 0, 0));
  }
  return {};
}

// --- The building pass -----------------------------------------------------------------------------

Status Context::building(i32 x, i32 y, ov_core::u16 cell, ov_core::u16 word, ov_core::u8 code, ov_core::u8 discovery) {
  // The structure standing on the cell, if the viewer may see it.
  OV_ASSIGN(const ov_core::u32 unit_map, u32(mm::kUnitMap));
  // The unit map has one 16-bit word per cell. Its top bit says that a structure stands there;
  // without it, record stays empty and s stays kNone.
  OV_ASSIGN(const ov_core::u16 entry, image_->u16(unit_map + 2u * cell));
  std::optional<Bytes> record;
  ov_core::u32 s = bf::kNone;
  if ((entry & 0x8000) != 0) {
    // Bits 5 to 14 hold the structure index: 0x8060 gives 3. Ten bits reach 1023 while the pool
    // ends at 999, hence the test that follows.
    s = (entry >> 5) & 0x3FF;
    if (s > 999) return stop(display_configuration::kStructurePoolSite, "structure index beyond pool");
    OV_ASSIGN(const ov_core::u32 address, mm::structure_record(s));
    OV_ASSIGN(Bytes bytes, read(address, structure::kSize));
    const bf::Building b{bytes};
    // A structure with status 3 is visible to everybody, and an owner sees their own. Anyone else
    // needs a nonzero lit byte, one per viewer, or nothing is drawn for the cell.
    if (b.status() != 3 && b.owner() != camera_ && b.bytes[structure::kLit.offset + camera_] == 0) return {};
    record = std::move(bytes);
  }
  // Tested after the structure lookup, so an index beyond the pool stops the drawing even on a
  // cell that this bit hides.
  if ((discovery & 0x10) != 0) return {};
  // The clip rectangle is kept for the drawers and restored after them.
  const Clip saved = clip_;
  // The order in the image is left, right, top, bottom, which differs from the argument order of
  // set_clip.
  ov_core::u8 kept[8];
  le::put_u16(kept, static_cast<ov_core::u16>(saved.left));
  le::put_u16(kept + 2, static_cast<ov_core::u16>(saved.right));
  le::put_u16(kept + 4, static_cast<ov_core::u16>(saved.top));
  le::put_u16(kept + 6, static_cast<ov_core::u16>(saved.bottom));
  OV_TRY(put("recorte_salvo", mm::kSavedClip, kept));

  // Gates and walls by the object code, every other structure by its word.
  if (code == 253 || code == 254) {
    // Leaving here without restoring the clip is fine because no drawer has run yet to change it.
    if (!record) return {};
    OV_TRY(code == 253 ? gate_facade(x, y, *record) : wall_facade(x, y, *record));
  } else if (bf::facade_number(word) >= 0) {
    if (record) {
      OV_TRY(facade(word, x, y, cell, s, *record));
    } else if (word != 0x2CB && word != 0x2ED && word != 0x30D && word != 0x37A && word != 0x398) {
      return {};
    }
  }
  // Runs after the facade and before the restore, so it draws under whatever clip the facade left
  // behind.
  if (word == 0x356) OV_TRY(vehicle_atelier(x, y, cell));
  // Sinking facades narrow the clip through sink_step. It has to be widened again here, or the
  // overlay, the gauge and the following cells would be cut off.
  OV_TRY(set_clip(saved.left, saved.top, saved.right, saved.bottom));
  if (!record) return {};

  // The selection overlay of an inhabited structure of the viewer, or the
  // gauge of a hovered type-17 structure.
  const bf::Building b{*record};
  // Reads the record and its bag from the image again, while b below works on the copy taken
  // before the facade was drawn.
  OV_ASSIGN(const bool lived_in, inhabited(s));
  OV_ASSIGN(const ov_core::u16 hovered, u16(mm::kStructureHovered));
  if (code != 254 && lived_in && b.status() != 3) {
    // The selection table is indexed by owner, so the range is checked before the address is
    // formed. This applies to other players' structures too, since the viewer test comes after it.
    if (b.owner() >= 5) return stop(kOverlayOwner, "owner outside selection words");
    if (b.owner() != camera_) return {};
    OV_ASSIGN(const ov_core::u16 selected, u16(mm::kSelectedStructures + 2u * b.owner()));
    // A selected and a merely hovered structure both get the overlay; the fourth argument tells
    // them apart.
    if ((s == selected || s == hovered) && bf::facade_number(word) >= 0)
      return structure_overlay(*record, cell, word, s == selected, true);
    // An inhabited structure that reaches this branch ends here, so it never gets the gauge below,
    // even when its type is 17.
    return {};
  }
  // The gauge is left for uninhabited structures, those with status 3 and those under code 254.
  // Words with a facade number shift it 6 pixels left and 33 up; the rest use the cell's own
  // point.
  if (b.type() == 17 && b.owner() == camera_ && s == hovered) {
    if (bf::facade_number(word) >= 0) return gauge_at(*record, s16(x - 6), s16(y - 33));
    return gauge_at(*record, x, y);
  }
  return {};
}

// The built and inhabited structure of word 0x2ED; any other state is the
// construction facade's.
Status Context::facade2ed(i32 x, i32 y, ov_core::u16 cell, ov_core::u32 s, ByteView record) {
  const bf::Building b{record};
  OV_ASSIGN(const bool lived_in, inhabited(s));
  // Both conditions must hold: a finished but empty structure is still drawn by the construction
  // facade.
  if (!lived_in || !b.built()) return construction_facade(x, y, cell, s, record);
  if (b.owner() > 4) return invalid("facade owner");
  // The counters are read once, before any drawing, so all moving parts of this building show the
  // same moment.
  OV_ASSIGN(const ov_core::u32 c0, u32(mm::kFrameCounter));
  OV_ASSIGN(const ov_core::u32 c1, u32(mm::kFrameCounter2));
  OV_ASSIGN(const ov_core::u32 c2, u32(mm::kFrameCounter3));
  const ov_core::u32 o = b.owner();
  // Corner of the main body, and also the origin for the flames. The moving parts take their
  // offsets from x and y instead.
  const i32 X = x - 150, Y = y - 93;
  OV_TRY(bob(X, Y, 7032, 1, 1, o));
  // Adding the cell staggers the loop between buildings: counter 10 on cell 3 gives 13 % 8 = 5,
  // sprite 7054. The parts at 7059 and 7067 leave the cell out and so move in step everywhere.
  OV_TRY(bob(x - 76, y - 88, 7049 + (c2 + cell) % 8, 1, 1, o));
  OV_TRY(bob(x - 61, y + 2, 7033 + (c0 + cell) % 8, 1, 0, 0));
  OV_TRY(bob(x + 1, y + 38, 7041 + (c1 + cell) % 8, 1, 0, 0));
  OV_TRY(bob(x - 102, y - 29, 7059 + c0 % 8, 1, 1, o));
  OV_TRY(bob(x - 6, y - 19, 7067 + c0 % 8, 1, 1, o));
  OV_TRY(bob(x - 132, y - 30, 7057 + (c0 + cell) % 2, 1, 0, 0));
  // Drawn last so that the flames lie over the moving parts. An undamaged building skips the call,
  // and with it the check of the construction time.
  if (b.damage() != 0) OV_TRY(aff_flamme(X, Y, cell, s, 2));
  return {};
}

}  // namespace ov_core::render
