// The hungry half of a unit's hunger cycle: every frame a unit's hunger count
// rises and, at the end of its hunger period, it eats from its food reserve; a
// unit whose reserve ran out saves what it was doing and goes to eat at a food
// sack near it or at its owner's nearest cave; a unit that finds nothing to eat
// when its period ends eats what it carries, or loses hit points and dies.
#pragma once

#include "state/memory.hpp"
#include "state/record_reader.hpp"
#include "state/unit_record.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::hunger {

using memory::MemoriaJogo;

inline constexpr u16 kNone = 0xFFFF;
inline constexpr u8 kFoodSack = 67;  // object code of a sack of food
inline constexpr u32 kFoodSearchRadius = 20;
inline constexpr u16 kStarvationLoss = 20;  // hit points lost per hungry period
inline constexpr u16 kComplaint = 0x0C00;   // sound word of a unit with nothing to eat

// "CalculFatigue": one frame of the unit's hunger count. A unit off the map,
// and the vehicles and flyers (types 11 to 17), do not tire. When the count
// reaches the type's hunger period plus the owner's bonus and the unit's own,
// one unit of the food reserve is eaten, or, with none left, the unit starves.
// The legacy eax: the bonus, the reserve before the meal, or 0 after starving.
Result<u32> tick(MemoriaJogo& memory, u32 unit);
// The same with the unit's record read through `fields`, reads of the
// record the unit table gives the unit now (the count makes no call that
// could change the image's layout).
Result<u32> tick(MemoriaJogo& memory, u32 unit, const record::Reader<unit::kSize>& fields);

// "EnginSetFatigue": the unit saves its state and destination and goes to eat
// at a food sack within 20 cells, or at its owner's nearest cave when the
// owner holds at least 3 food. A unit with a full reserve (4) or already on
// its way to eat is left alone. Units from 800 on are refused.
Status set(MemoriaJogo& memory, u32 unit);

// The starvation tick of a unit whose food reserve is empty when its hunger
// period `period` ends: a warning for the local player's units, then a meal
// of carried food, or 20 hit points lost (death at 20 or less).
Status starve(MemoriaJogo& memory, u32 unit, u32 period);

// "ChercheVegetLibre": the first cell, ring by ring around `cell` within
// `radius`, whose object code lies in [low, high] and that `unit` may enter;
// 0xFFFF when none. Only the low 16 bits of cell and radius count; a radius
// above 0x7FFE is refused.
Result<u16> free_veget(MemoriaJogo& memory, u32 cell, u32 radius, u8 low, u8 high, u32 unit);

// The player's cave nearest to `cell` (squared distance below 1600, the lowest
// index among equals), or 0xFFFF.
Result<u16> nearby(const MemoriaJogo& memory, u16 cell, u8 player);

}  // namespace ov_core::hunger
