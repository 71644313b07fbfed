#include "spells/spell_record.hpp"

#include "combat/projectiles.hpp"

namespace ov_core::spell_record {

namespace f = projectiles::field;

Result<std::optional<Free>> first_free(const MemoriaJogo& memory) {
  for (u32 slot = 0; slot < projectiles::addr::kSlots; ++slot) {
    OV_ASSIGN(const u32 r, projectiles::slot_record(memory, slot));
    OV_ASSIGN(const u8 active, memory.u8(r + f::kActive));
    if (active == 0) return std::optional<Free>(Free{r, slot});
  }
  return std::optional<Free>();
}

Status write_start(MemoriaJogo& memory, u32 r, const Start& s) {
  OV_TRY(memory.set_u8(r + f::kKind, s.type));
  OV_TRY(memory.set_u16(r + f::kSource, s.origin));
  OV_TRY(memory.set_u16(r + f::kTarget, s.target));
  OV_TRY(memory.set_u8(r + f::kArc, s.fast));
  OV_TRY(memory.set_u16(r + f::kX, static_cast<u16>(s.offset_x + (s.origin & 0xFFu) * 32u)));
  OV_TRY(memory.set_u8(r + f::kNew, 1));
  OV_TRY(memory.set_u32(r + f::kHeight, 0));
  OV_TRY(memory.set_u16(r + f::kHeightStep, 0));
  OV_TRY(memory.set_u8(r + f::kActive, 1));
  OV_TRY(memory.set_u8(r + f::kFrame, 0));
  OV_TRY(memory.set_u8(r + f::kStep, 0));
  OV_TRY(memory.set_u16(r + f::kLaunchA, 12));
  OV_TRY(memory.set_u16(r + f::kY, static_cast<u16>(s.offset_y + (s.origin >> 8u) * 32u)));
  OV_TRY(memory.set_u16(r + f::kOffsetX, s.offset_x));
  OV_TRY(memory.set_u16(r + f::kOffsetY, s.offset_y));
  OV_TRY(memory.set_u8(r + f::kMode, s.shooter_flag));
  OV_TRY(memory.set_u16(r + f::kAmount, s.shooter));
  OV_TRY(memory.set_u8(r + f::kVariant, s.direction));
  OV_TRY(memory.set_u8(r + f::kFollowUp, 0));
  return memory.set_u16(r + f::kLaunchB, 0);
}

}  // namespace ov_core::spell_record
