#include "spells/spell_record.hpp"

#include "combat/projectiles.hpp"
#include "state/projectile_record.hpp"

namespace ov_core::spell_record {

Result<std::optional<Free>> first_free(const MemoriaJogo& memory) {
  for (u32 slot = 0; slot < projectiles::addr::kSlots; ++slot) {
    OV_ASSIGN(const u32 r, projectiles::slot_record(memory, slot));
    OV_ASSIGN(const u8 active, memory.get(r, projectile::kActive));
    if (active == 0) return std::optional<Free>(Free{r, slot});
  }
  return std::optional<Free>();
}

Status write_start(MemoriaJogo& memory, u32 r, const Start& s) {
  OV_TRY(memory.put(r, projectile::kKind, s.type));
  OV_TRY(memory.put(r, projectile::kSource, s.origin));
  OV_TRY(memory.put(r, projectile::kTarget, s.target));
  OV_TRY(memory.put(r, projectile::kArc, s.fast));
  OV_TRY(memory.put(r, projectile::kX, static_cast<u16>(s.offset_x + (s.origin & 0xFFu) * 32u)));
  OV_TRY(memory.put(r, projectile::kNew, 1));
  OV_TRY(memory.put(r, projectile::kHeight, 0));
  OV_TRY(memory.put(r, projectile::kHeightStep, 0));
  OV_TRY(memory.put(r, projectile::kActive, 1));
  OV_TRY(memory.put(r, projectile::kFrame, 0));
  OV_TRY(memory.put(r, projectile::kStep, 0));
  OV_TRY(memory.put(r, projectile::kLaunchA, 12));
  OV_TRY(memory.put(r, projectile::kY, static_cast<u16>(s.offset_y + (s.origin >> 8u) * 32u)));
  OV_TRY(memory.put(r, projectile::kOffsetX, s.offset_x));
  OV_TRY(memory.put(r, projectile::kOffsetY, s.offset_y));
  OV_TRY(memory.put(r, projectile::kMode, s.shooter_flag));
  OV_TRY(memory.put(r, projectile::kAmount, s.shooter));
  OV_TRY(memory.put(r, projectile::kVariant, s.direction));
  OV_TRY(memory.put(r, projectile::kFollowUp, 0));
  return memory.put(r, projectile::kLaunchB, 0);
}

}  // namespace ov_core::spell_record
