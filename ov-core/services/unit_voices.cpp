/*
 * Decides whether a unit's voice is heard and how loudly, then passes the request to the player
 * runtime. A voice request goes through the discovery check, the volume by distance and the test
 * for a free sound handle, in that order.
 */
#include "services/unit_voices.hpp"

#include "services/requests.hpp"
#include "services/selection_lists.hpp"
#include "state/memory_map.hpp"
#include "state/player.hpp"
#include "state/unit_record.hpp"

namespace ov_core::unit_voices {

Status sound(MemoriaJogo& m, u32 site, u32 flag, const Arguments& r, bool with_volume, u32 volume) {
  // Only a failure is passed on; the value of a successful request is dropped.
  OV_TRY(player::sound(m, site, flag, r, with_volume ? 1u : 0u, with_volume ? volume : 0u));
  return {};
}

Result<u32> volume(MemoriaJogo& m, u16 cell) {
  OV_ASSIGN(const u16 ox, m.u16(memory_map::kOriginX));
  OV_ASSIGN(const u16 oy, m.u16(memory_map::kOriginY));
  OV_ASSIGN(const u16 w, m.u16(memory_map::kViewWidth));
  OV_ASSIGN(const u16 h, m.u16(memory_map::kViewHeight));
  // The cell holds its column in the low byte and its row in the high byte. The distance stays
  // squared: 12 columns and 1 row off the middle give 145, still 256; 12 and 2 give 148, so 180.
  const i32 dx = i32{w} / 2 + i32{ox} - i32{static_cast<u16>(cell & 0xFF)};
  const i32 dy = i32{oy} + i32{h} / 2 - i32{static_cast<u16>(cell >> 8)};
  const i32 d = dx * dx + dy * dy;
  if (d <= 145) return 256u;
  if (d <= 300) return 180u;
  if (d < 600) return 100u;
  return 0u;
}

Result<u32> unit_volume(MemoriaJogo& m, u16 unit) {
  OV_ASSIGN(const u32 r, player::unit(m, unit));
  OV_ASSIGN(const u16 at, m.get(r, unit::kCell));
  OV_ASSIGN(const u32 loud, volume(m, at));
  OV_ASSIGN(const u8 selected, m.get(r, unit::kSelected));
  OV_ASSIGN(const u8 owner, m.get(r, unit::kOwner));
  OV_ASSIGN(const u8 local, m.u8(memory_map::kLocalPlayer));
  if (selected != 0 && owner == local) return loud;
  return loud >> 1;
}

Status ask(MemoriaJogo& m, u16 unit, u32 kind, u32 value) {
  OV_ASSIGN(const u32 r, player::unit(m, unit));
  // Only what the local player has discovered is heard; a local player
  // outside 0 to 3 has no discovery map.
  OV_ASSIGN(const u8 local, m.u8(memory_map::kLocalPlayer));
  if (local >= selection::kPlayers) return {};
  OV_ASSIGN(const u32 map, m.u32(memory_map::kDiscoveryMaps + 4u * local));
  OV_ASSIGN(const u16 at, m.get(r, unit::kCell));
  OV_ASSIGN(const u8 hidden, m.u8(map + at));
  if (hidden != 0) return {};
  u32 loud = 256;
  // Kind 16 skips the distance and plays at 256.
  if (kind != 16) {
    OV_ASSIGN(loud, unit_volume(m, unit));
  }
  // The mark is stored before the handle is tested, so a unit already sounding gets it too.
  OV_TRY(m.put(r, unit::kSoundMark, static_cast<u8>(value)));
  OV_ASSIGN(const u32 handle, m.get(r, unit::kSound));
  if (handle != kSilent) return {};
  OV_ASSIGN(const u8 type, m.get(r, unit::kType));
  // Type 3 with kind 2 makes edx 0x30200; ebx is the address of the unit's handle word, not its
  // value.
  return sound(m, site::kUnitVoice, 1, {80, type * 0x10000u + kind * 0x100u, r + unit::kSound.offset, value}, true,
               loud);
}

}  // namespace ov_core::unit_voices
