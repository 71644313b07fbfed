/*
 * Applies a hit to a structure and settles what follows from it. impact finds the structure
 * through the unit map, works out the damage and the attacking player from the mode, and passes
 * both to consume, which adds the damage to the record and decides whether the structure falls.
 * Only then come the spark, the end of an alliance between the two players and the tally. volume
 * and voice serve consume for what the local player hears.
 */
#include "combat/structure_hits.hpp"

#include <array>

#include "combat/damage.hpp"
#include "combat/hit_common.hpp"
#include "combat/projectiles.hpp"
#include "economy/economy_routines.hpp"
#include "services/core_routines.hpp"
#include "services/message_boxes.hpp"
#include "services/requests.hpp"
#include "state/codes.hpp"
#include "state/damage_list_record.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "units/structure_messages.hpp"

namespace ov_core::structure_hits {

namespace mm = memory_map;

namespace {

constexpr u32 kModeSite = 0x4508AF;
constexpr u32 kTypeSite = 0x4509B2;
constexpr u32 kDivisorSite = 0x41A3CE;
constexpr u32 kHitSound = 0x41A331;
using damage::kImpactRoutine;

constexpr std::array<u32, 7> kVoices = {0x0, 0x10300, 0x20000, 0x10000, 0x10100, 0x20100, 0x20200};

Result<u32> structure_of(u32 s) {
  return hit_common::structure_record(s, "BatimentInfligeDegat structure outside structure table", kImpactRoutine);
}
Result<u32> attacker_unit(const MemoriaJogo& m, u16 b) {
  return hit_common::unit_record(m, b, "Building impact attacker outside unit table", kImpactRoutine);
}

// "iagVilleSendMessage": the computer owner of the structure hears of it.
Status city(MemoriaJogo& m, u16 s, u8 code, u16 other) {
  OV_TRY(structure_messages::city_message(m, s, code, other));
  return {};
}

}  // namespace

Status impact(MemoriaJogo& m, u16 a, u8 mode, u16 b, u8 k) {
  OV_ASSIGN(const u32 map, m.u32(mm::kUnitMap));
  OV_ASSIGN(const u16 word, m.u16(map + 2u * a));
  // Bits 5 to 14 of the map word hold the structure number: 0x8064 gives 3. Bit 15 is not tested
  // here, so the caller must know that a structure stands on the cell.
  const u16 t = static_cast<u16>((word >> 5) & 0x3FF);
  OV_ASSIGN(const u32 tr, structure_of(t));
  u16 d = 0;
  u8 o = 0;
  // The mode tells what `b` is: a unit in modes 1 and 4, a structure in mode 3. Any other mode is
  // refused before anything is changed.
  if (mode == 1) {
    OV_ASSIGN(const u32 p, attacker_unit(m, b));
    OV_ASSIGN(o, m.get(p, unit::kOwner));
    OV_ASSIGN(const u8 w, m.get(p, unit::kType));
    OV_ASSIGN(const u32 rows, m.u32(mm::kDamageListPointers));
    OV_ASSIGN(const u32 row, m.u32(rows + 4u * w));
    OV_ASSIGN(const u8 f, m.get(row, damage_list::kAgainstStructure));
    OV_ASSIGN(const u32 bonus, economy::bonus(m, o, w, 5, f));
    d = static_cast<u16>(f + bonus);
    OV_TRY(city(m, t, 4, b));
  } else if (mode == 3) {
    OV_ASSIGN(const u32 s, structure_of(b));
    OV_ASSIGN(o, m.get(s, structure::kOwner));
    OV_ASSIGN(const u8 tower, m.get(s, structure::kType));
    OV_ASSIGN(const u8 blow, structure_damage(m, tower, 3, 0));
    d = blow;
  } else if (mode == 4) {
    OV_ASSIGN(const u32 p, attacker_unit(m, b));
    OV_ASSIGN(o, m.get(p, unit::kOwner));
    if (k != 29 && k != 30) return unported("Building impact outside selected direction", kTypeSite);
    OV_ASSIGN(const u16 spell, m.u16(k == 29 ? mm::kSpellProfile1 : mm::kSpellProfile2));
    // A structure takes half the spell's value, rounded down: 61 gives 30.
    d = static_cast<u16>(spell >> 1);
  } else {
    return unported("Building impact outside selected mode", kModeSite);
  }
  OV_TRY(consume(m, t, d, o));
  OV_ASSIGN(const u32 r, core_routines::random(m));
  const u8 effect = static_cast<u8>(to_u8(ProjectileKind::Spark15) + (r & 1));
  OV_TRY(projectiles::launch(m, effect, a, a, 0, 0, 0, 0, 0, 0));
  OV_ASSIGN(const u8 c, m.get(tr, structure::kOwner));
  OV_ASSIGN(const u32 allied, economy::allied(m, o, c));
  if ((allied & 0xFF) != 0) {
    // Hitting an ally costs sympathy twice, under two codes, and the alliance is reset in both
    // directions.
    OV_TRY(economy::sympathy(m, c, o, 10));
    OV_TRY(economy::sympathy(m, c, o, 6));
    OV_TRY(message_boxes::reset_allie(m, o, c));
    OV_TRY(message_boxes::reset_allie(m, c, o));
  }
  return hit_common::tally(m, o, c);
}

// Only structure types 10 and 11 have a damage list; others give 0. Mode 1 indexes it by unit
// type, without a range check, and mode 3 reads entry 26, which follows the entries for types 0 to
// 25.
Result<u8> structure_damage(const MemoriaJogo& m, u8 tower, u8 mode, u8 unit_type) {
  u32 table = 0;
  if (tower == 10) table = mm::kStructureDamageList10;
  if (tower == 11) table = mm::kStructureDamageList11;
  if (table == 0) return u8{0};
  if (mode == 1) return m.u8(table + unit_type);
  if (mode == 3) return m.u8(table + 26);
  return u8{0};
}

Result<u32> volume(const MemoriaJogo& m, u16 s) {
  OV_ASSIGN(const u32 sr, structure_of(s));
  OV_ASSIGN(const u16 origin, m.get(sr, structure::kCell));
  OV_ASSIGN(const u16 left, m.u16(mm::kOriginX));
  OV_ASSIGN(const u16 top, m.u16(mm::kOriginY));
  OV_ASSIGN(const u16 width, m.u16(mm::kViewWidth));
  OV_ASSIGN(const u16 height, m.u16(mm::kViewHeight));
  const u16 centre_x = static_cast<u16>(left + width / 2);
  const u16 centre_y = static_cast<u16>(top + height / 2);
  const u32 dx = static_cast<u32>(centre_x) - (origin & 0xFFu);
  const u32 dy = static_cast<u32>(centre_y) - (origin >> 8);
  // Differences may wrap below zero, but their squares still come out right in 32 bits: -3 gives
  // 9. Along one axis, 12 cells from the view centre (144) gives 256, 13 (169) gives 180, 18 (324)
  // gives 100 and 25 (625) gives 0.
  const u32 q = dx * dx + dy * dy;
  if (static_cast<i32>(q) <= 145) return 256u;
  if (q <= 300) return 180u;
  if (q < 600) return 100u;
  return 0u;
}

Status consume(MemoriaJogo& m, u16 s, u16 d, u8 o) {
  OV_ASSIGN(const u32 sr, structure_of(s));
  OV_ASSIGN(const u16 taken, m.get(sr, structure::kDamage));
  // Damage accumulates in its own field and progress is left as it is; the two are compared below.
  const u16 damage = static_cast<u16>(taken + d);
  OV_TRY(m.put(sr, structure::kDamage, damage));
  OV_ASSIGN(const u8 owner, m.get(sr, structure::kOwner));
  OV_ASSIGN(const u8 type, m.get(sr, structure::kType));
  OV_ASSIGN(const u8 local, m.u8(mm::kLocalPlayer));
  // The local player hears its structure hit, and its city says so once.
  if (owner == local) {
    OV_ASSIGN(const u32 v, volume(m, s));
    OV_ASSIGN(const u32 handle, m.get(sr, structure::kSound));
    // The hit sound is requested only while the record holds no sound handle, so rapid hits do not
    // stack it.
    if (handle == 0xFFFFFFFFu) {
      OV_TRY(player::sound(m, kHitSound, 1, {66, u32{type} * 65536u + 256u, sr + structure::kSound.offset, 0}, 1, v));
    }
    OV_ASSIGN(const u8 latch, m.u8(mm::kStructureFlagA));
    if (latch == 0) {
      OV_TRY(voice(m, 1, 3, 0, 0));
      OV_TRY(m.set_u8(mm::kStructureFlagA, 1));
    }
  }
  OV_ASSIGN(const u16 h, m.get(mm::kStructureTypes + structure_type::kSize * type, structure_type::kFullProgress));
  if (h == 0) return unported("BatimentInfligeDegat native zero divisor", kDivisorSite);
  OV_ASSIGN(const u16 progress, m.get(sr, structure::kProgress));
  // Both values are scaled to 200ths of full progress, and the structure falls only when damage is
  // strictly greater. With 400 full and built, 401 damage gives 200 against 200 and it stands; 402
  // gives 201 and it falls. With progress at 100, 102 damage is enough.
  const u16 health_part = static_cast<u16>(u32{progress} * 200u / h);
  const u16 damage_part = static_cast<u16>(u32{damage} * 200u / h);
  if (health_part >= damage_part) return {};
  // Destroyed: left to be dismantled.
  OV_TRY(city(m, s, 2, 0));
  OV_TRY(m.put(sr, structure::kDismantleStart, 1));
  OV_TRY(m.put(sr, structure::kStatus, 3));
  if (type != 9 && type != 12) {
    // Types 9 and 12 skip the flip counter, and type 20 alone also receives ruin points.
    OV_TRY(m.set_u8(mm::kFlipCounter, 20));
    if (type == 20) OV_TRY(m.put(sr, structure::kRuinPoints, 275));
  }
  OV_TRY(economy::sympathy(m, o, owner, 8));
  if (owner == local) return voice(m, 1, 1, 0, 0);
  // The mask keeps the index within four entries; the next test then discards the value for a
  // local player above 3.
  OV_ASSIGN(const u8 lit, m.get(sr, structure::kLit, local & 3u));
  if (local <= 3 && lit != 0) return voice(m, 1, 4, 0, 0);
  return {};
}

Status voice(MemoriaJogo& m, u16 a, u16 message, u8 b, u32 /*volume*/) {
  OV_ASSIGN(const u32 sr, structure_of(a));
  const u32 handle = sr + structure::kSound.offset;
  // The stop request comes first, so a new message replaces the one being spoken. Messages 0 to 6
  // take their code from kVoices and later ones use the number times 256, so 9 gives 2304.
  OV_TRY(player::sound(m, player::kVoiceOverStop, 0, {handle, message, 0, b}, 0, 0));
  const u32 code = message < kVoices.size() ? kVoices[message] : u32{message} * 256u;
  OV_TRY(player::sound(m, player::kVoiceOverPlay, 1, {65, code, handle, b}, 1, 256));
  return {};
}

}  // namespace ov_core::structure_hits
