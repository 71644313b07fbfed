// What the projectile passes' rule (projectiles.cpp) and their fast path
// (projectiles_fast.cpp) share: a record's fields read and written in its
// bytes, which kinds fly and which wait, the animation pass, and the step
// of one projectile whose kind and frame are read.
#pragma once

#include <cstring>
#include <type_traits>

#include "combat/projectiles.hpp"
#include "state/codes.hpp"
#include "state/record_field.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::projectiles::detail {

// A field of the record whose bytes are at `rec`, read or written.
template <class T>
T field_at(const u8* rec, record::Field<T> field) {
  return record::decode<T>(rec + field.offset);
}

template <class T>
void put_at(u8* rec, record::Field<T> field, std::type_identity_t<T> value) {
  u8 bytes[sizeof(T)];
  record::encode<T>(bytes, value);
  std::memcpy(rec + field.offset, bytes, sizeof(T));
}

// Whether a projectile of `kind` flies along its pixel line (flight()):
// kinds 1 to 5, 9 to 13, 17 and 20 to 23.
constexpr u32 kFlyingKinds = 0x00F23E3Eu;
constexpr bool flies(u8 kind) { return kind < 32 && ((kFlyingKinds >> kind) & 1u) != 0; }

// Whether one step leaves a projectile of `kind` at animation frame `frame`
// as it is: the kinds that end at their last frame (or act there) before
// it, and the kinds that never move (0 and 35 onwards).
constexpr bool waits(u8 kind, u8 frame) {
  switch (as_projectile_kind(kind)) {
    case ProjectileKind::Hit14:
    case ProjectileKind::Spark15:
    case ProjectileKind::Spark16:
      return frame != 16;
    case ProjectileKind::Blow26:
    case ProjectileKind::Kind27:
      return frame != 8;
    case ProjectileKind::Explosion6:
    case ProjectileKind::Explosion7:
    case ProjectileKind::Explosion8:
    case ProjectileKind::Burning18:
    case ProjectileKind::Burning19:
    case ProjectileKind::Kind24:
    case ProjectileKind::Kind25:
    case ProjectileKind::Puff31:
    case ProjectileKind::Puff32:
    case ProjectileKind::AirshipFall34:
      return frame != 32;
    case ProjectileKind::Burst33:
      return frame != 20;
    case ProjectileKind::Spell28:
    case ProjectileKind::Spell29:
    case ProjectileKind::Nova:
      return false;
    default:
      return !flies(kind);
  }
}

// The passes' first part: every slot's animation frame moved on
// (next_frame()); the table's address.
Result<u32> animate(MemoriaJogo& mem);

// advance() of a record whose kind and animation frame are read.
Status advance_as(MemoriaJogo& mem, u32 r, u8 kind, u8 a, DamageFn damage);

}  // namespace ov_core::projectiles::detail
