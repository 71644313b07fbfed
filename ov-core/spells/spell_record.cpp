/*
 * Scans the projectile slots in ascending order and reads each record's active byte, so the lowest
 * free slot wins.
 */
#include "spells/spell_record.hpp"

#include "combat/projectiles.hpp"
#include "state/projectile_record.hpp"

namespace ov_core::spell_record {

Result<std::optional<Free>> first_free(const MemoriaJogo& memory) {
  for (u32 slot = 0; slot < projectile::kSlots; ++slot) {
    OV_ASSIGN(const u32 r, projectiles::slot_record(memory, slot));
    OV_ASSIGN(const u8 active, memory.get(r, projectile::kActive));
    if (active == 0) return std::optional<Free>(Free{r, slot});
  }
  // A full table is an empty optional, not an error.
  return std::optional<Free>();
}

}  // namespace ov_core::spell_record
