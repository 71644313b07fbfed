// Where a spell record starts in the projectile table: the first free record.
// The visual records of spells 1 and 2 and the spell projectiles are then
// written as every projectile is (projectiles::write_start).
#pragma once

#include <optional>

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::spell_record {

using memory::MemoriaJogo;

// The address and slot of the first record not in use, or nothing when all
// 100 are.
struct Free {
  u32 address = 0;
  u32 slot = 0;
};
Result<std::optional<Free>> first_free(const MemoriaJogo& memory);

}  // namespace ov_core::spell_record
