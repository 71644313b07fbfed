// The combat provider: arrows, stones, fireballs, explosions and the other
// projectiles of the game. It launches them into the 100-slot projectile table,
// flies them along straight pixel lines, chains their follow-ups and lands
// their hits and explosions.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "frame/routine_registry.hpp"
#include "state/memory.hpp"
#include "state/projectile_record.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::projectiles {

using memory::MemoriaJogo;

// --- The projectile table (its records: state/projectile_record.hpp) -----------------
// The table's slots are projectile::kSlots; "ProjectileCalcul" moves them in
// thirty passes a frame.
constexpr u32 kPasses = 30;
namespace addr {
constexpr u32 kProvider = 0x46E44C;
constexpr u32 kSetRoutine = 0x46E208;
}  // namespace addr

// What a launch writes: kind, source and target cells, damage mode and amount,
// variant, launch offsets inside the source cell and the arc flag.
struct Launch {
  u8 kind = 0;
  u16 source = 0;
  u16 target = 0;
  u8 mode = 0;
  u16 amount = 0;
  u8 variant = 0;
  u16 offset_x = 0;
  u16 offset_y = 0;
  u8 arc = 0;
};

// Applies one hit to what stands on a cell ("InfligeDegat"): cell, damage mode,
// the shooter (the attacker word) and the main-hit flag of an arcing
// projectile, which spares structures and hits only flying units. The
// game's damage code answers by default.
using DamageFn = Result<u32> (*)(MemoriaJogo& mem, u16 cell, u8 mode, u16 amount, bool flag);
Result<u32> hit_cell(MemoriaJogo& mem, u16 cell, u8 mode, u16 amount, bool flag);

// Answers "ProjectileSet", "ProjectileInit", "ProjectileLineaire" and
// "ProjectileCalcul"; any other name is refused.
Result<u32> call(MemoriaJogo& mem, std::string_view name, std::span<const u32> args);
// The same routines and the refusal of other names, for the routine registry.
frame::ProviderTable routines();

// The writes that start every projectile record at `record`: what it is, its
// cells, pixel position, shooter and offsets, its counters cleared.
Status write_start(MemoriaJogo& mem, u32 record, const Launch& launch);

// Launches a projectile into `slot`; the slot.
Result<u32> set(MemoriaJogo& mem, u32 slot, const Launch& launch, DamageFn damage = hit_cell);
// The first free slot receives the launch; 100 (nothing written) when the table is full.
Result<u32> init(MemoriaJogo& mem, const Launch& launch, DamageFn damage = hit_cell);
// "ProjectileInit" by its argument words, each cut to its field: kind, source
// and target cells, damage mode (the shooter flag), amount (the shooter),
// variant (the direction), launch offsets x and y, arc (the fast flag).
Status launch(MemoriaJogo& mem, u32 kind, u32 source, u32 target, u32 mode, u32 amount, u32 variant, u32 offset_x,
              u32 offset_y, u32 arc);
// Sets up the straight pixel line from the record's position to its target cell's centre.
Status line(MemoriaJogo& mem, u32 record);
// "ProjectileLineaire": `line` for the projectile in `slot`.
Status line_of_slot(MemoriaJogo& mem, u32 slot);
// One step of one projectile.
Status advance(MemoriaJogo& mem, u32 record, DamageFn damage = hit_cell);
// The main hit at the target cell.
Status impact(MemoriaJogo& mem, u32 record, DamageFn damage = hit_cell);
// One hit at `cell`.
Status hit(MemoriaJogo& mem, u32 record, u16 cell, bool flag, DamageFn damage = hit_cell);
// The hits and explosions of an area projectile arriving.
Status area_arrival(MemoriaJogo& mem, u32 record, DamageFn damage = hit_cell);

// "ProjectileCalcul": animates the projectiles, then moves them in thirty
// passes; a projectile launched during a pass first moves in the next one.
// The fast path play runs (projectiles_fast.cpp); the plain rule when the
// image asks for it.
Result<u32> calcul(MemoriaJogo& mem);
// The same rule read top to bottom through the record fields
// (projectiles.cpp).
Result<u32> calcul_plain(MemoriaJogo& mem);

// The animation frame that follows `frame` for a projectile of `kind`; none
// for the kinds whose frame stays.
std::optional<u8> next_frame(u8 kind, u8 frame, u8 counter);

// The address of slot `slot` (below 100).
Result<u32> slot_record(const MemoriaJogo& mem, u32 slot);

}  // namespace ov_core::projectiles
