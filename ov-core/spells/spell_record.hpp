// Starting a spell record in the projectile table: the first free record and
// the fields every start writes, in the game's order. Shared by the visual
// records of spells 1 and 2 and by the spell projectiles.
#pragma once

#include <optional>

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::spell_record {

using memory::MemoriaJogo;

struct Start {
  u8 type = 0;
  u16 origin = 0;
  u16 target = 0;
  u8 shooter_flag = 0;
  u16 shooter = 0;
  u8 direction = 0;
  u16 offset_x = 0;
  u16 offset_y = 0;
  u8 fast = 0;
};

// The address and slot of the first record not in use, or nothing when all
// 100 are.
struct Free {
  u32 address = 0;
  u32 slot = 0;
};
Result<std::optional<Free>> first_free(const MemoriaJogo& memory);

// Writes a record's start at `record`: type, cells, pixel position, flags,
// shooter and offsets, counters cleared.
Status write_start(MemoriaJogo& memory, u32 record, const Start& start);

}  // namespace ov_core::spell_record
