// The life of a spell projectile in the projectile table, one pass at a time:
// the lit area of spell 0 put out when its time is over, the flight of spell
// 4's fireball and of the nova, their hits on the cells they reach and the
// explosions they leave.
#pragma once

#include "combat/projectiles.hpp"
#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::spell_projectile_lifecycle {

using memory::MemoriaJogo;

// "ProjectileAvance" of a record of type 28, 29 or 30 at `record`; any other
// type is refused.
Status advance(MemoriaJogo& memory, u32 record);

// One step of a straight flight; nothing once arrived.
Status linear(MemoriaJogo& memory, u32 record);

// What starts a record: its kind, cells, shooter and offsets.
using Launch = projectiles::Launch;

// Starts a record in the first free slot; nothing when the table is full.
Status start_record(MemoriaJogo& memory, const Launch& launch);

// An explosion record of `type` at `cell`, aimed at the parent's target.
Status explosion(MemoriaJogo& memory, u8 type, u16 cell, u32 parent);

// The explosions a fireball leaves around its target: a block of up to three
// rows of up to three cells, cut at the map's edges, each of a random kind.
Status explosions(MemoriaJogo& memory, u32 record);

// The hit of a fireball (type 29) on its target cell and the eight around it.
Status impact(MemoriaJogo& memory, u32 record);

// The hit of a nova (type 30) on every cell within seven of its target.
Status nova_sweep(MemoriaJogo& memory, u32 record);

// "EteintTerrain": the lit disc around `cell` taken from `owner`'s sight.
Status extinguish(MemoriaJogo& memory, u16 cell, u32 radius, u32 owner);

// The radius of spell 0's lit area.
Result<u16> light_radius(MemoriaJogo& memory);

// A spell projectile's hit on one cell: mode 1 hits what stands there as a
// unit's shot ("InfligeDegat"), mode 4 is the spell hit on an occupied cell.
Status damage(MemoriaJogo& memory, u16 cell, u8 mode, u16 shooter, u8 projectile_type, bool flying);

}  // namespace ov_core::spell_projectile_lifecycle
