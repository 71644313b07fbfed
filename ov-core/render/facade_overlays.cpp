// Two pictures drawn inside building facades: the unit a hangar is handling,
// seen through its entry, and the monastery's upgrade, revealed from the
// bottom up as it progresses and animated once complete.
#include <algorithm>

#include "render/drawer_addresses.hpp"
#include "render/render.hpp"
#include "render/render_buildings_fields.hpp"
#include "state/codes.hpp"
#include "state/unit_record.hpp"

namespace ov_core::render {

namespace mm = memory_map;
namespace bf = building_fields;

Status Context::rentrer_hangar(ByteView record) {
  const bf::Building b{record};
  const ov_core::u16 u = b.get(structure::kAtDoor);
  // No unit handled, or an index past the unit table: nobody to show.
  if (u == bf::kNone || u >= mm::kUnitSlots) return {};
  OV_ASSIGN(const ov_core::u32 units, u32(mm::kUnitTablePtr));
  const ov_core::u32 R = units + unit::kSize * u;
  OV_ASSIGN(const ov_core::u8 k, get(R, unit::kType));

  // The reference cell the entry offsets count from.
  const ov_core::u32 anchor = b.get(structure::kCell);
  ov_core::u32 q = 0;
  if (b.type() == 14) {
    q = anchor + 0x402;
  } else if (b.type() == 8) {
    q = anchor + (is_type3_or_machine(k) ? 0x403 : 0x303);
  }
  q &= 0xFFFF;
  OV_ASSIGN(const ov_core::u16 origin_x, u16(mm::kOriginX));
  OV_ASSIGN(const ov_core::u16 origin_y, u16(mm::kOriginY));
  const i32 cx = static_cast<i32>(q % 256) - origin_x;
  const i32 cy = static_cast<i32>(q / 256) - origin_y;

  // Only a unit in the viewer's sight is shown.
  OV_ASSIGN(const ov_core::u32 sight, u32(mm::kLightMaps + 4 * camera_));
  // The cell whose sight shows the unit.
  OV_ASSIGN(const ov_core::u16 seen_at, get(R, unit::kNextCell));
  OV_ASSIGN(const ov_core::u8 seen, u8(sight + seen_at));
  if ((seen & 0x10) != 0) return {};

  OV_ASSIGN(const ov_core::u16 vw, u16(mm::kViewWidth));
  OV_ASSIGN(const ov_core::u16 vh, u16(mm::kViewHeight));
  OV_TRY(set_clip(static_cast<ov_core::u32>(std::max(s16(32 * cx - 34), 0)),
                  static_cast<ov_core::u32>(std::max(s16(32 * cy - 83), 0)), 32u * vw, 32u * vh));
  const i32 X = s16(32 * cx + b.get(structure::kFlightDx)), Y = s16(32 * cy + b.get(structure::kFlightDy));
  OV_ASSIGN(const Bytes unit, image_->read_copy(R, unit::kSize));
  OV_TRY(deplace_body(X, Y, u, unit));
  OV_ASSIGN(const ov_core::u16 left, u16(mm::kSavedClip));
  OV_ASSIGN(const ov_core::u16 right, u16(mm::kSavedClip + 2));
  OV_ASSIGN(const ov_core::u16 top, u16(mm::kSavedClip + 4));
  OV_ASSIGN(const ov_core::u16 bottom, u16(mm::kSavedClip + 6));
  return set_clip(left, top, right, bottom);
}

Status Context::upgrade_monastere(i32 x, i32 y, ov_core::u16 cell, ov_core::u32 s, ByteView record) {
  constexpr ov_core::u32 kScaffold = 7318, kTower = 7319, kBell = 7328;
  constexpr i32 kReveal = 75;
  const bf::Building b{record};
  OV_ASSIGN(const ov_core::u32 time, construction_time(*this, b.type()));
  if (time == 0) return stop(kAffUpgradeMonastere, "AffUpgradeMonastere zero type maximum");
  OV_ASSIGN(const bool lived_in, inhabited(s));
  OV_ASSIGN(const ov_core::u16 wc, u16(mm::kViewWidth));
  OV_ASSIGN(const ov_core::u16 hc, u16(mm::kViewHeight));
  const i32 vw = 32 * i32{wc}, vh = 32 * i32{hc};
  const i32 r = s16(b.get(structure::kFlightDy) * 200 / static_cast<i32>(time));

  if (r == 200) {
    // Complete: the tower, its bell animated while the monastery is lived in.
    if (lived_in) {
      if (b.owner() > 4) return stop(kOwnerPalette, "AffUpgradeMonastere owner palette outside players");
      OV_ASSIGN(const ov_core::u32 frame, u32(mm::kFrameCounter));
      OV_TRY(bob(x, y, kTower, 1, 1, b.owner()));
      return bob(x, y, kBell + (frame + cell) % 8, 1, 0, 0);
    }
    OV_TRY(bob(x, y, kTower, 1, 0, 0));
    OV_TRY(bob(x, y, kBell, 1, 0, 0));
    OV_TRY(grey_out(x, y, kTower));
    return grey_out(x, y, kBell);
  }
  if (r <= 99) {
    OV_TRY(set_clip(0, static_cast<ov_core::u32>(std::max(s16(y + (100 - r) * kReveal / 100), 0)),
                    static_cast<ov_core::u32>(vw - 1), static_cast<ov_core::u32>(vh - 1)));
    return bob(x, y, kScaffold, 1, 0, 0);
  }
  const i32 line = s16(y + (200 - r) * kReveal / 100);
  OV_TRY(set_clip(0, 0, static_cast<ov_core::u32>(vw - 1), static_cast<ov_core::u32>(std::min(vh - 1, line))));
  OV_TRY(bob(x, y, kScaffold, 1, 0, 0));
  OV_TRY(set_clip(0, static_cast<ov_core::u32>(std::max(line, 0)), static_cast<ov_core::u32>(vw - 1),
                  static_cast<ov_core::u32>(vh - 1)));
  OV_TRY(bob(x, y, kTower, 1, 0, 0));
  OV_TRY(bob(x, y, kBell, 1, 0, 0));
  if (!lived_in) {
    OV_TRY(grey_out(x, y, kTower));
    OV_TRY(grey_out(x, y, kBell));
  }
  return {};
}

}  // namespace ov_core::render
